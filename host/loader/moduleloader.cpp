// The module loader.
#include "host/loader/moduleloader.h"

#include "host/vcl/exceptions.h"
#include "host/vcl/forms.h"

#include <QDir>

namespace loader {

// Runs a module's life as a small state machine: Load opens the library and calls its start-up
// entry, IniProc enters it, and Unload takes it down in reverse, also from the destructor. The
// object's own address, given by Tag, marks the module as current while its IniProc runs and later
// selects the forms to destroy. The entry pointers are valid only while library_ is loaded.
TModule::TModule(const QString& path) : path_(path) {}

TModule::~TModule()
{
    Unload();
}

void TModule::Load()
{
    // Only Loaded returns early, so a module that failed or was unloaded can be tried again with a
    // new QLibrary.
    if (state_ == State::Loaded)
        return;
    library_ = std::make_unique<QLibrary>(path_);
    if (!library_->load()) {
        error_ = QStringLiteral("Não foi possível carregar o módulo '%1': %2")
                     .arg(QDir::toNativeSeparators(path_), library_->errorString());
        library_.reset();
        state_ = State::Failed;
        throw vcl::Exception(error_);
    }
    initialize_ = reinterpret_cast<Entry>(library_->resolve("Initialize"));
    iniProc_ = reinterpret_cast<Entry>(library_->resolve("IniProc"));
    finalize_ = reinterpret_cast<Entry>(library_->resolve("Finalize"));
    // The message names the first missing entry in this order: if IniProc and Finalize are both
    // absent, it names IniProc.
    if (!initialize_ || !iniProc_ || !finalize_) {
        error_ = QStringLiteral("O arquivo '%1' não é um módulo desta aplicação: falta a entrada %2.")
                     .arg(QDir::toNativeSeparators(path_),
                          !initialize_ ? QStringLiteral("Initialize")
                                       : (!iniProc_ ? QStringLiteral("IniProc") : QStringLiteral("Finalize")));
        // Initialize has not run yet, so the library goes without a call to Finalize.
        library_->unload();
        library_.reset();
        initialize_ = iniProc_ = finalize_ = nullptr;
        state_ = State::Failed;
        throw vcl::Exception(error_);
    }
    initialize_();
    state_ = State::Loaded;
    error_.clear();
}

void TModule::IniProc()
{
    Load();
    vcl::TApplication* app = vcl::Application;
    // Kept because calls can nest: when one module starts another, the first must be current again
    // afterwards.
    const void* previous = app ? app->CurrentModule() : nullptr;
    if (app)
        app->SetCurrentModule(Tag());
    // The destructor restores the previous tag also when iniProc_ throws.
    struct Restore {
        vcl::TApplication* app;
        const void* previous;
        ~Restore()
        {
            if (app)
                app->SetCurrentModule(previous);
        }
    } restore{app, previous};
    iniProc_();
}

void TModule::Unload()
{
    // After a failed load there is nothing to shut down, so the destructor does nothing then.
    if (state_ != State::Loaded)
        return;
    // The module's screens go first, while their code is still in the process.
    if (vcl::Application)
        vcl::Application->DestroyFormsOf(Tag());
    finalize_();
    library_->unload();
    library_.reset();
    // These addresses pointed into the unloaded library and must not be called again.
    initialize_ = iniProc_ = finalize_ = nullptr;
    state_ = State::Unloaded;
}

QFunctionPointer TModule::Resolve(const char* symbol)
{
    return library_ ? library_->resolve(symbol) : nullptr;
}

} // namespace loader

// Loading a module by path: its entries Initialize, IniProc and Finalize (C linkage, undecorated),
// its start-up on load and its shut-down before unload. The forms that the module created are
// destroyed before its code leaves the process.
#pragma once

#include "host/export.h"

#include <QLibrary>
#include <QString>
#include <memory>

namespace loader {

class KVDHOST_EXPORT TModule final {
public:
    enum class State { Unloaded, Loaded, Failed };

    explicit TModule(const QString& path);
    ~TModule(); // unloads

    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    // Loads the library, resolves the three entries and runs Initialize. Throws vcl::Exception
    // (state Failed, library unloaded) when the file cannot be loaded or lacks an entry.
    void Load();
    // Calls IniProc; its errors reach the caller unchanged. Loads first when needed.
    void IniProc();
    // Destroys the module's forms, runs Finalize and unloads the library.
    void Unload();

    State state() const { return state_; }
    const QString& errorString() const { return error_; }
    const QString& path() const { return path_; }
    // The library, for resolving the module's other public symbols.
    QFunctionPointer Resolve(const char* symbol);
    const void* Tag() const { return this; }

private:
    using Entry = void (*)();
    QString path_;
    std::unique_ptr<QLibrary> library_;
    Entry initialize_ = nullptr;
    Entry iniProc_ = nullptr;
    Entry finalize_ = nullptr;
    State state_ = State::Unloaded;
    QString error_;
};

} // namespace loader

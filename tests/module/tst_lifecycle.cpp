// The module's life through the real loader and the real module library: load, first and second
// IniProc, a failing creation, the screen destroyed by the host, shut-down and a new load.
#include "host/loader/moduleloader.h"
#include "host/vcl/exceptions.h"
#include "tests/support/testenv.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>
#include <array>
#include <stdexcept>

namespace {

// The tests reach into this list by position, so its order matters: index 8 is stDtInicial and
// index 12 is stDtAquiTod. The length 15 is repeated in State::strings and in the comparisons with
// fifteen empty strings, so a new name has to change all of them.
const std::array<const char*, 15> kFilterState = {"stCdGrBem",   "stBem",      "stCdFilial",      "stCdCentCust",
                                                  "stTCdGrBem",  "stTBem",     "stTCdFilial",     "stTCdCentCust",
                                                  "stDtInicial", "stDtFinal",  "stDtAquiInicial", "stDtAquiFinal",
                                                  "stDtAquiTod", "StCDIndice", "StTpIndice"};

// The module's public state, read through its exported names.
struct State {
    // Keeps the addresses of the module's own variables, not copies, so every later read through a
    // State shows the current value. The addresses hold only while the library is loaded: build a
    // State after Load and do not read it after Unload. The casts check no types.
    explicit State(loader::TModule& module)
    {
        created = reinterpret_cast<bool*>(module.Resolve("boStCriado"));
        form = reinterpret_cast<QWidget**>(module.Resolve("frmDeprContBem"));
        for (size_t i = 0; i < kFilterState.size(); ++i)
            strings[i] = reinterpret_cast<QString*>(module.Resolve(kFilterState[i]));
    }
    bool complete() const
    {
        // The other tests dereference these pointers without asking, so the loading test has to
        // prove once that each name resolved.
        return created && form && std::all_of(strings.begin(), strings.end(), [](auto* s) { return s != nullptr; });
    }
    // Copies the strings, so a list taken before an IniProc can be compared with one taken after
    // it.
    QStringList values() const
    {
        QStringList out;
        for (QString* s : strings)
            out.append(*s);
        return out;
    }
    bool* created = nullptr;
    QWidget** form = nullptr;
    std::array<QString*, 15> strings{};
};

// A presenter that fails: a screen whose creation has to show a message fails with it.
class FailingPresenter final : public vcl::Presenter {
public:
    // The exception type is one the module test can tell apart: the failing creation is expected
    // to let exactly this std::runtime_error out of IniProc.
    void ShowMessage(vcl::MessageKind, const QString&) override { throw std::runtime_error("sem tela de mensagens"); }
    int ExecDialog(QDialog&) override { return 0; }
    void ShowStatus(const QString&) override {}
};

// Runs before each test and once more in the failing creation test, which deletes the file and
// needs it back for the retry.
void writeDefinition(testenv::Env& env)
{
    env.writeReport(QStringLiteral("KVD047-teste.json"),
                    R"({"code": "KVD047", "title": "Teste", "sql": "SELECT CDEMPRESA FROM EMPRESA"})");
}

} // namespace

class tst_Lifecycle final : public QObject {
    Q_OBJECT

    std::unique_ptr<testenv::Env> env;

private slots:
    void init()
    {
        // A new environment for each test, so that neither forms nor files of one test are seen by
        // the next.
        env = std::make_unique<testenv::Env>();
        writeDefinition(*env);
    }
    // The TModule of a test is a local variable and is destroyed before this runs, so the
    // environment outlives the module.
    void cleanup() { env.reset(); }

    void loadingExportsEntriesAndStartsEmpty()
    {
        loader::TModule module(QStringLiteral(KVD_MODULE_FILE));
        module.Load();
        QCOMPARE(module.state(), loader::TModule::State::Loaded);
        const State state(module);
        QVERIFY(state.complete());
        QCOMPARE(*state.created, false);
        QCOMPARE(*state.form, nullptr);
        // QString compares null and empty as equal, so either passes here.
        QCOMPARE(state.values(), QStringList(15, QString()));
        QVERIFY(env->app->Forms().isEmpty());
    }

    void firstIniProcCreatesOneScreenSecondOnlyShowsIt()
    {
        loader::TModule module(QStringLiteral(KVD_MODULE_FILE));
        module.Load();
        const State state(module);
        module.IniProc();
        QCOMPARE(*state.created, true);
        QVERIFY(*state.form);
        QCOMPARE(env->app->Forms().size(), 1);
        auto* screen = static_cast<vcl::TForm*>(env->app->Forms().first());
        // The module exports its form as a QWidget pointer, so both sides are brought to that type
        // before the addresses are compared.
        QCOMPARE(static_cast<QWidget*>(screen), *state.form);
        QCOMPARE(screen->objectName(), QStringLiteral("frmDeprContBem"));
        QVERIFY(screen->SubWindow()->isVisible());
        QCOMPARE(screen->WindowState(), vcl::wsNormal);
        QCOMPARE(vcl::Screen()->Cursor(), vcl::crDefault);
        // The cursor is checked twice: in the Screen object and in Qt itself, where no override
        // may be left on the stack.
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // The user changes things, minimises the screen; the state is what a run leaves behind.
        auto* code = screen->findChild<QLineEdit*>(QStringLiteral("edtCdEmpresa"));
        QVERIFY(code);
        code->setText(QStringLiteral("01"));
        *state.strings[12] = QStringLiteral("T");
        *state.strings[8] = QStringLiteral("01/01/2025");
        // Taken after the writes above. If the second IniProc reset the state, the strings would
        // be empty again and the comparison would fail.
        const QStringList before = state.values();
        screen->SetWindowState(vcl::wsMinimized);
        QCOMPARE(screen->WindowState(), vcl::wsMinimized);

        // The second call must restore the minimised window without building a second form or
        // touching what was typed.
        module.IniProc();
        QCOMPARE(env->app->Forms().size(), 1);
        QCOMPARE(static_cast<QWidget*>(env->app->Forms().first()), static_cast<QWidget*>(screen));
        QCOMPARE(screen->WindowState(), vcl::wsNormal);
        QCOMPARE(code->text(), QStringLiteral("01"));
        QCOMPARE(state.values(), before);

        // Closing hides the screen; the next IniProc shows the same instance again.
        screen->Close();
        QVERIFY(!screen->SubWindow()->isVisible());
        module.IniProc();
        QVERIFY(screen->SubWindow()->isVisible());
        QCOMPARE(state.values(), before);
    }

    void failingCreationLeavesFlagFalseAndHourglass()
    {
        loader::TModule module(QStringLiteral(KVD_MODULE_FILE));
        module.Load();
        const State state(module);
        // No report definition: the base screen's creation has to tell the user, and that fails.
        QFile::remove(QDir(env->reportsDir).filePath(QStringLiteral("KVD047-teste.json")));
        // SetPresenter hands back the presenter it replaces; it is kept so that the retry below
        // runs with the usual one.
        auto previous = vcl::SetPresenter(std::make_unique<FailingPresenter>());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, module.IniProc());
        vcl::SetPresenter(std::move(previous));
        QCOMPARE(*state.created, false);
        QCOMPARE(*state.form, nullptr);
        QVERIFY(env->app->Forms().isEmpty());
        // The failed creation leaves the hourglass on, in Screen and in Qt alike. The successful
        // retry is what brings the default cursor back.
        QCOMPARE(vcl::Screen()->Cursor(), vcl::crHourGlass);
        QVERIFY(QApplication::overrideCursor() != nullptr);
        // The next IniProc tries again.
        writeDefinition(*env);
        module.IniProc();
        QCOMPARE(*state.created, true);
        QCOMPARE(env->app->Forms().size(), 1);
        QCOMPARE(vcl::Screen()->Cursor(), vcl::crDefault);
    }

    void screenDestroyedByHostIsCreatedAnew()
    {
        loader::TModule module(QStringLiteral(KVD_MODULE_FILE));
        module.Load();
        const State state(module);
        module.IniProc();
        vcl::TForm* first = env->app->Forms().first();
        // Deleting the window destroys the screen inside it. The flag and the pointer are read
        // straight afterwards, so they must be reset during the destruction, not at the next
        // IniProc.
        delete first->SubWindow();
        QCOMPARE(*state.created, false);
        QCOMPARE(*state.form, nullptr);
        module.IniProc();
        QCOMPARE(*state.created, true);
        QCOMPARE(env->app->Forms().size(), 1);
        QVERIFY(*state.form);
    }

    void shutDownEmptiesStateAndNewLoadStartsFresh()
    {
        {
            loader::TModule module(QStringLiteral(KVD_MODULE_FILE));
            module.Load();
            State state(module);
            module.IniProc();
            // Every string gets a value, so that the empty ones seen after the new load prove that
            // nothing was carried over.
            for (QString* s : state.strings)
                *s = QStringLiteral("x");
            // Unloading with the screen open: the screen goes first, then the code.
            module.Unload();
            QCOMPARE(module.state(), loader::TModule::State::Unloaded);
            QVERIFY(env->app->Forms().isEmpty());
        }
        // The second module needs a State of its own, because the addresses of the first went with
        // its library.
        loader::TModule again(QStringLiteral(KVD_MODULE_FILE));
        again.Load();
        const State state(again);
        QCOMPARE(*state.created, false);
        QCOMPARE(*state.form, nullptr);
        QCOMPARE(state.values(), QStringList(15, QString()));
        again.IniProc();
        QCOMPARE(env->app->Forms().size(), 1);
    }

    void startUpAndShutDownRunOncePerLoad()
    {
        loader::TModule module(QStringLiteral(KVD_MODULE_FILE));
        module.Load();
        State state(module);
        // Both entries are called directly, past the loader. Load has already done one start-up,
        // so the balance goes 1, then 2 with initialize, 1 with finalize and 0 with Unload.
        auto initialize = reinterpret_cast<void (*)()>(module.Resolve("Initialize"));
        auto finalize = reinterpret_cast<void (*)()>(module.Resolve("Finalize"));
        module.IniProc();
        initialize(); // a second start-up: its body must not run (the flag stays true)
        QCOMPARE(*state.created, true);
        *state.strings[0] = QStringLiteral("\"01\"");
        finalize(); // balances the second start-up only: nothing is emptied
        QCOMPARE(*state.strings[0], QStringLiteral("\"01\""));
        module.Unload(); // balances the first: now everything is emptied
    }

    void badModulesGiveClearErrors()
    {
        // The path lies in the test's own folder, where no such file was made. The error text has
        // to name the file.
        loader::TModule missing(env->dir.filePath(QStringLiteral("nao-existe.so")));
        QVERIFY_THROWS_EXCEPTION(vcl::Exception, missing.Load());
        QCOMPARE(missing.state(), loader::TModule::State::Failed);
        QVERIFY(missing.errorString().contains(QStringLiteral("nao-existe.so")));
        // A library that is not a module of this application.
        loader::TModule notAModule(QStringLiteral(KVDHOST_FILE));
        // Here the file exists, and the error has to name the entry that was looked for,
        // Initialize.
        QVERIFY_THROWS_EXCEPTION(vcl::Exception, notAModule.Load());
        QVERIFY(notAModule.errorString().contains(QStringLiteral("Initialize")));
        QCOMPARE(notAModule.state(), loader::TModule::State::Failed);
    }
};

// Supplies the main function with the QApplication that the widgets need. The moc output is
// included below because the Q_OBJECT class lives in a source file.
QTEST_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"

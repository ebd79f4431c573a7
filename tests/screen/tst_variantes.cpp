// Saved filter sets: the store on its own (save, read, rename, delete, the file's format and its
// backup copy, damaged and foreign files), and the screen's menu (save, load with validation,
// rename, delete, "Últimos valores" after a report that ran, the creation's defaults kept).
#include "host/comp/filtersets.h"
#include "host/vcl/exceptions.h"
#include "screen/variantes.h"
#include "tests/support/screenenv.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using comp::FilterSetStore;
using comp::FilterValues;
using testenv::focusedName;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so comparing the result
// with non-empty bytes also proves that the file exists.
QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so the file holds exactly these bytes, and the QFile closes on return,
// before any store opens it. QFile creates no folders: the parent must exist already.
void write(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// For "variantes.json" the pattern takes names such as "variantes.json.<anything>.danificado", so
// neither the store's file nor its ".bak" copy counts. The result holds bare names without the
// folder; a caller that opens one has to join it to the folder again.
QStringList setAsideFiles(const QString& file)
{
    const QFileInfo info(file);
    return info.dir().entryList({info.fileName() + QStringLiteral(".*.danificado")}, QDir::Files);
}

} // namespace

// Tests of the store alone pass it a file inside `config` and create no screen; tests of the menu
// call openScreen() first and then drive the real actions through runAction(). The filter state is
// split between the form's fields and variables outside it (StCDIndice, stCdGrBem, stBem and
// others), so a test that changes or checks the screen has to deal with both.
class tst_Variantes final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> config;
    // Stays null in the tests that need only the store; openScreen() fills it.
    std::unique_ptr<testenv::ScreenEnv> s;
    // Not owned: it points at the form that openScreen() got, and has to be assigned again when a
    // test destroys and recreates that form.
    TfrmDeprContBem* f = nullptr;

    // Worked out at each call. Ask for it after openScreen(), when the path lies inside the test
    // environment's own folder, as screenOnADamagedFile checks.
    QString storeFile() const { return FilterSetStore::DefaultFile(QString::fromLatin1(variantes::kScreenCode)); }
    QStringList shown() const { return s->env.presenter->texts(); }

    void openScreen()
    {
        s = std::make_unique<testenv::ScreenEnv>();
        f = s->screen;
    }

    // Runs a menu action whose name dialog gets the name (and the new name of a rename), or is
    // cancelled when `name` is null.
    void runAction(const char* action, const QString& name, const QString& newName = QString())
    {
        // Collected locally and published at the end, so an action that opens no dialog, or whose
        // dialog is cancelled, leaves lastOffered empty instead of keeping the previous action's
        // list.
        QStringList offered;
        s->env.presenter->dialogScript = [&](QDialog& dialog) {
            auto* choice = dialog.findChild<QComboBox*>(QStringLiteral("cbbVariante"));
            // isNull() tells QString() from an empty text: only the null one cancels. A dialog
            // without this combo box is rejected too, so an unexpected question never gets
            // accepted by the script.
            if (!choice || name.isNull())
                return int(QDialog::Rejected);
            for (int i = 0; i < choice->count(); ++i)
                offered.append(choice->itemText(i));
            // Saving has to take a name that is not in the list yet, hence the typed text. In a
            // fixed list findText() gives -1 for an absent name, which leaves nothing selected.
            if (choice->isEditable())
                choice->setCurrentText(name);
            else
                choice->setCurrentIndex(choice->findText(name));
            // Present only where a new name is asked for; the other dialogs skip this, and
            // `newName` may keep its default.
            if (auto* renamed = dialog.findChild<QLineEdit*>(QStringLiteral("edtNovoNome")))
                renamed->setText(newName);
            return int(QDialog::Accepted);
        };
        auto* act = f->findChild<QAction*>(QString::fromLatin1(action));
        QVERIFY(act);
        // trigger() runs the directly connected handler, dialog included, before it returns. The
        // events posted meanwhile are then delivered, so that the caller finds messages and focus
        // settled.
        act->trigger();
        QApplication::processEvents();
        lastOffered = offered;
    }
    QStringList lastOffered;

    // Fills the screen as a user does for a month-end report.
    void fillScreen()
    {
        // The code is typed short on purpose: after Vd_Empresa the field's value is "01", which
        // menuSavesLoadsRenamesAndDeletes expects in the snapshot. In the same way carrega_Indice
        // turns the short name "USD" into the code "001" held in StCDIndice.
        f->edtCdEmpresa->SetText(QStringLiteral("1"));
        f->Vd_Empresa(true);
        f->edtSgIndice->SetText(QStringLiteral("USD"));
        f->carrega_Indice();
        f->DepPeriodoDe->SetText(QStringLiteral("01/03/2024"));
        f->DepPeriodoAte->SetText(QStringLiteral("31/03/2024"));
        f->DepDtAquiDe->SetText(QStringLiteral("01/01/2020"));
        f->DepDtAquiAte->SetText(QStringLiteral("31/12/2023"));
        // A selector is two things, the radio button and a list string kept outside the form, and
        // both have to be set. The string holds quoted keys separated by commas: two keys here, a
        // single one for stCdFilial.
        f->rbtLisGrB->SetChecked(true);
        stCdGrBem = QStringLiteral("\"MAQ\",\"INFO\"");
        f->rbtLisFil->SetChecked(true);
        stCdFilial = QStringLiteral("\"0001\"");
    }

private slots:
    // The index variables outlive the screen, so without clearing them a test would start with the
    // index that the previous one loaded.
    void init()
    {
        config = std::make_unique<QTemporaryDir>();
        QVERIFY(config->isValid());
        StCDIndice.clear();
        StTpIndice.clear();
    }
    // The screen goes before the temporary folder because its report callbacks may name a file
    // there (see lastValuesAfterAReportThatRan). `f` points at a form that goes with the
    // environment, so it is cleared as well.
    void cleanup()
    {
        s.reset();
        f = nullptr;
        config.reset();
    }

    // The application's folder, whichever program asks (this test's name is not the application's).
    void storeFileIsTheApplicationsWhateverTheProgram()
    {
        // Set before the first call, so that the expected path can be built from the temporary
        // folder. encodeName gives the bytes in the encoding that file names use.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
        QCOMPARE(FilterSetStore::DefaultFile(QStringLiteral("KVD04700")),
                 config->filePath(QStringLiteral("kvd/ativofixo/variantes-KVD04700.json")));
        QCOMPARE(FilterSetStore(QStringLiteral("KVD04700")).File(), FilterSetStore::DefaultFile("KVD04700"));
    }

    // The store alone, as the command line uses it.
    void storeSavesReadsRenamesAndDeletes()
    {
        const QString file = config->filePath(QStringLiteral("variantes.json"));
        FilterSetStore store(QStringLiteral("KVD04700"), file);
        // A file that does not exist is an empty store, not an error: no names, and a Read that
        // finds nothing. Only a file that exists and cannot be understood throws, as
        // unreadableFileIsToldAndNeverLost checks.
        QCOMPARE(store.Names(), QStringList());
        QVERIFY(!store.Read(QStringLiteral("Março")));
        // List strings round-trip whatever their keys hold: quotes, commas, blanks, accents, lines.
        const FilterValues march{{"edtCdEmpresa", "01"},
                                 {"stCdGrBem", "\"MAQ\",\"A \"\"B\"\"\",\"São, Paulo\",\" x \",\"\""},
                                 {"stCdFilial", "\"linha\num\""},
                                 {"DepPeriodoDe", "2024-03-01"},
                                 {"vazio", ""}};
        const FilterValues april{{"edtCdEmpresa", "02"}};
        // Save returns the path to which it moved an unreadable file, so an empty string means
        // that nothing had to be set aside.
        QCOMPARE(store.Save(QStringLiteral("Março"), march), QString());
        QCOMPARE(store.Save(QStringLiteral("Abril"), april), QString());
        // Names come in the order of saving, not alphabetically, where "Abril" would be first.
        QCOMPARE(store.Names(), (QStringList{"Março", "Abril"}));
        // Compared as a whole, so the field "vazio" has to come back with its empty value.
        QCOMPARE(*store.Read(QStringLiteral("Março")), march);
        // Another store of the same file (another process) reads the same.
        QCOMPARE(*FilterSetStore(QStringLiteral("KVD04700"), file).Read(QStringLiteral("Abril")), april);
        // Saving under a name that exists replaces that set; the previous file is the backup.
        const QByteArray before = contents(file);
        store.Save(QStringLiteral("Abril"), march);
        QCOMPARE(*store.Read(QStringLiteral("Abril")), march);
        // The backup is one save behind, byte for byte: `before` was read while "Abril" still held
        // april's values.
        QCOMPARE(contents(file + QStringLiteral(".bak")), before);
        QCOMPARE(store.Names().size(), 2);

        // A rename keeps the set's place in the list: the new name is still second.
        store.Rename(QStringLiteral("Abril"), QStringLiteral("Abril de 2024"));
        QCOMPARE(store.Names(), (QStringList{"Março", "Abril de 2024"}));
        // What the store refuses: a new name already taken, here, then a set that does not exist,
        // and a name made only of blanks.
        QVERIFY_THROWS_EXCEPTION(vcl::Exception,
                                 store.Rename(QStringLiteral("Março"), QStringLiteral("Abril de 2024")));
        QVERIFY_THROWS_EXCEPTION(vcl::Exception, store.Rename(QStringLiteral("Maio"), QStringLiteral("Junho")));
        QVERIFY_THROWS_EXCEPTION(vcl::Exception, store.Save(QStringLiteral("  "), april));
        store.Remove(QStringLiteral("Março"));
        // Also proves that the refused calls left no trace: no "Junho", no blank name, just the
        // renamed set.
        QCOMPARE(store.Names(), QStringList{QStringLiteral("Abril de 2024")});
        QVERIFY_THROWS_EXCEPTION(vcl::Exception, store.Remove(QStringLiteral("Março")));

        // The documented format.
        const QJsonObject root = QJsonDocument::fromJson(contents(file)).object();
        QCOMPARE(root.value(QStringLiteral("formato")).toString(), QStringLiteral("kvd-variantes"));
        // Compared with the constant, while the rows of unreadableFileIsToldAndNeverLost_data
        // write versions 0, 1 and 2 out. A change of kVersion has to go through those rows and the
        // version named in their messages.
        QCOMPARE(root.value(QStringLiteral("versao")).toInt(), FilterSetStore::kVersion);
        QCOMPARE(root.value(QStringLiteral("tela")).toString(), QStringLiteral("KVD04700"));
    }

    // A file that is no set file of this version is told, never written over, and set aside with
    // its bytes when a set is saved.
    void unreadableFileIsToldAndNeverLost_data()
    {
        // `why` is the start of the reason, after the sentence that names the file. The rows also
        // fix the order of the checks: "another format" has neither screen nor sets and "no
        // version" has no sets, yet each has to be refused for its own reason.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("cut short") << QByteArray("{\"formato\": \"kvd-variantes\", \"versao\": 1, \"variantes\": [")
                                   << "o conteúdo está danificado";
        QTest::newRow("not JSON") << QByteArray("\x01\x02 lixo") << "o conteúdo está danificado";
        QTest::newRow("another format") << QByteArray("{\"formato\": \"outro\", \"versao\": 1}")
                                        << "não é um arquivo de variantes";
        QTest::newRow("old version")
            << QByteArray("{\"formato\": \"kvd-variantes\", \"versao\": 0, \"tela\": \"KVD04700\", \"variantes\": []}")
            << "é de uma versão antiga (0) deste formato";
        QTest::newRow("newer version")
            << QByteArray("{\"formato\": \"kvd-variantes\", \"versao\": 2, \"tela\": \"KVD04700\", \"variantes\": []}")
            << "é de uma versão mais nova (2) deste formato; esta aplicação lê a versão 1";
        QTest::newRow("no version") << QByteArray("{\"formato\": \"kvd-variantes\", \"tela\": \"KVD04700\"}")
                                    << "a versão do arquivo não está indicada";
        QTest::newRow("another screen")
            << QByteArray("{\"formato\": \"kvd-variantes\", \"versao\": 1, \"tela\": \"KVD01000\", \"variantes\": []}")
            << "pertence a outra tela (KVD01000)";
        // A set with no name is told by its position, counted from 1; the next row has a name, so
        // its message uses that and adds the field.
        QTest::newRow("set without a name") << QByteArray("{\"formato\": \"kvd-variantes\", \"versao\": 1, \"tela\": "
                                                          "\"KVD04700\", \"variantes\": [{\"campos\": {}}]}")
                                            << "a variante 1 está incompleta";
        // The number 1 is valid JSON but not a text: it is refused, not converted to "1".
        QTest::newRow("value not a text") << QByteArray("{\"formato\": \"kvd-variantes\", \"versao\": 1, \"tela\": "
                                                        "\"KVD04700\", \"variantes\": [{\"nome\": \"A\", \"campos\": "
                                                        "{\"edtCdEmpresa\": 1}}]}")
                                          << "o campo edtCdEmpresa da variante \"A\" não é um texto";
    }
    void unreadableFileIsToldAndNeverLost()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        const QString file = config->filePath(QStringLiteral("variantes.json"));
        write(file, bytes);
        FilterSetStore store(QStringLiteral("KVD04700"), file);
        const QString expected =
            QStringLiteral("O arquivo de variantes %1 não pode ser lido: ").arg(QDir::toNativeSeparators(file));
        // Caught by hand because the message matters here; the macro used below checks only the
        // type of the exception.
        try {
            (void)store.Names();
            QFAIL("an unreadable file was read");
        } catch (const comp::EFilterSetFile& e) {
            QVERIFY2(e.Message().startsWith(expected + why), qPrintable(e.Message()));
        }
        // In the row "value not a text" a set called "A" does exist, and it still cannot be read,
        // renamed or deleted: one bad value refuses the whole file.
        QVERIFY_THROWS_EXCEPTION(comp::EFilterSetFile, store.Read(QStringLiteral("A")));
        QVERIFY_THROWS_EXCEPTION(comp::EFilterSetFile, store.Rename(QStringLiteral("A"), QStringLiteral("B")));
        QVERIFY_THROWS_EXCEPTION(comp::EFilterSetFile, store.Remove(QStringLiteral("A")));
        // Checked before the save, to show that the four refused calls neither touched the file
        // nor set it aside.
        QCOMPARE(contents(file), bytes);
        QVERIFY(setAsideFiles(file).isEmpty());

        const QString movedTo = store.Save(QStringLiteral("Nova"), {{"edtCdEmpresa", "01"}});
        QVERIFY(!movedTo.isEmpty());
        QCOMPARE(setAsideFiles(file), QStringList{QFileInfo(movedTo).fileName()});
        QCOMPARE(contents(movedTo), bytes);
        // The new file starts from nothing: no set is carried over from the unreadable one, whose
        // bytes are now only in the file set aside.
        QCOMPARE(store.Names(), QStringList{QStringLiteral("Nova")});
    }

    // The screen's menu: save, change everything, load back; rename and delete; the creation
    // keeps its defaults although sets exist.
    void menuSavesLoadsRenamesAndDeletes()
    {
        openScreen();
        // With no set saved, loading, renaming and deleting say so and show no dialog.
        for (const char* action : {"actCarregarVariante", "actRenomearVariante", "actExcluirVariante"}) {
            // Messages and dialogs accumulate in the presenter, so each pass starts clean and the
            // checks below speak of one action only.
            s->env.presenter->clear();
            runAction(action, QStringLiteral("Qualquer"), QStringLiteral("Outra"));
            QCOMPARE(shown(), QStringList{QStringLiteral("Não há variantes salvas.")});
            QCOMPARE(s->env.presenter->dialogs, QStringList());
        }
        s->env.presenter->clear();
        fillScreen();
        // Taken before the save and compared whole after the load. Values are kept in normal form,
        // not as typed: "1" became "01", and "01/03/2024" became "2024-03-01".
        const FilterValues filled = f->ValoresFiltros();
        QCOMPARE(filled.value("edtCdEmpresa"), QStringLiteral("01"));
        QCOMPARE(filled.value("StCDIndice"), QStringLiteral("001"));
        QCOMPARE(filled.value("DepPeriodoDe"), QStringLiteral("2024-03-01"));
        // A selector switched to its list has an empty flag, and one left on all has "T", as
        // stTBem shows on the next line.
        QCOMPARE(filled.value("stTCdGrBem"), QString());
        QCOMPARE(filled.value("stTBem"), QStringLiteral("T"));
        QCOMPARE(filled.value("stCdGrBem"), QStringLiteral("\"MAQ\",\"INFO\""));
        runAction("actSalvarVariante", QStringLiteral("Fechamento"));
        QCOMPARE(lastOffered, QStringList());
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join('\n')));
        // Success is told in the status line alone; the check above makes sure that no message box
        // came with it.
        QCOMPARE(s->env.presenter->statuses.last(), QStringLiteral("Variante \"Fechamento\" salva."));
        QVERIFY(QFileInfo::exists(storeFile()));

        // Everything changed, then the set loaded back.
        f->edtCdEmpresa->SetText(QStringLiteral("02"));
        f->edtSgIndice->SetText(QString());
        f->DepPeriodoDe->SetText(QStringLiteral("01/01/2025"));
        f->DepDtAquiDe->SetText(QString());
        f->DepDtAquiAte->SetText(QString());
        // One selector goes from list to all and another from all to list, so the load has to
        // switch both ways. stBem gets a key that the saved set does not have, which the load has
        // to clear.
        f->rbtTodGrB->SetChecked(true);
        f->rbtLisBem->SetChecked(true);
        stCdGrBem.clear();
        stCdFilial.clear();
        stBem = QStringLiteral("\"000001\"");
        runAction("actCarregarVariante", QStringLiteral("Fechamento"));
        QCOMPARE(lastOffered, QStringList{QStringLiteral("Fechamento")});
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join('\n')));
        QCOMPARE(f->ValoresFiltros(), filled);
        QCOMPARE(f->edtNmEmpresa->Text().isEmpty(), false);
        QCOMPARE(f->edtNmIndice->Text(), QStringLiteral("Dólar comercial - venda"));
        QCOMPARE(f->DepDtAquiAte->Text(), QStringLiteral("31/12/2023"));
        // The button that opens a list is enabled only while its selector is on the list, so the
        // load has to update the buttons together with the radio buttons.
        QVERIFY(f->rbtLisGrB->Checked() && f->btpGrB->isEnabled());
        QVERIFY(f->rbtTodBem->Checked() && !f->btpBem->isEnabled());
        QCOMPARE(stBem, QString());

        runAction("actRenomearVariante", QStringLiteral("Fechamento"), QStringLiteral("Março"));
        QCOMPARE(f->Variantes().Names(), QStringList{QStringLiteral("Março")});
        // The name of the last report's values is not the user's to take.
        runAction("actSalvarVariante", FilterSetStore::LastValuesName());
        // The presenter was last cleared before the first save and has shown nothing since, so
        // this single message is the refusal.
        QCOMPARE(shown().size(), 1);
        QVERIFY(shown().constFirst().contains(FilterSetStore::LastValuesName()));
        QCOMPARE(f->Variantes().Names(), QStringList{QStringLiteral("Março")});
        runAction("actExcluirVariante", QString()); // cancelled: nothing goes
        QCOMPARE(f->Variantes().Names(), QStringList{QStringLiteral("Março")});
        runAction("actSalvarVariante", QStringLiteral("Abril"));
        runAction("actExcluirVariante", QStringLiteral("Março"));
        // Read while the dialog was open, before the deletion, so "Março" is still offered.
        QCOMPARE(lastOffered, (QStringList{"Março", "Abril"}));
        QCOMPARE(f->Variantes().Names(), QStringList{QStringLiteral("Abril")});

        // A new screen (the module loaded anew) starts from the creation's defaults, whatever sets
        // exist.
        s->env.app->DestroyFormsOf(nullptr);
        Cli_kvd04700::ShutDown();
        Cli_kvd04700::StartUp();
        CriaRelDeprCont();
        // The earlier form was destroyed above, so `f` has to be taken again from the module's
        // variable before anything uses it.
        f = frmDeprContBem;
        QVERIFY(f);
        QCOMPARE(f->edtCdEmpresa->Text(), QString());
        QCOMPARE(f->DepPeriodoDe->GetDate().date(), QDate::currentDate());
        QCOMPARE(f->DepDtAquiDe->Text(), QString());
        QVERIFY(f->rbtTodGrB->Checked() && f->rbtTodFil->Checked());
        QCOMPARE(f->Variantes().Names(), QStringList{QStringLiteral("Abril")});
    }

    // Loading validates as the fields do: a company or an index that is gone gives the field's own
    // message with the focus on it; a wrong date its own; the values stay for the user to correct.
    void loadingValidatesAsTheFieldsDo_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("company gone") << "edtCdEmpresa"
                                      << "77"
                                      << "Empresa não cadastrada."
                                      << "edtCdEmpresa";
        // Messages are compared whole, so the trailing blank and the spelling belong to the
        // expected text.
        QTest::newRow("index gone") << "edtSgIndice"
                                    << "XPTO"
                                    << "Índice Finaceiro não cadastrado. "
                                    << "edtSgIndice";
        // Well formed but not in the calendar: checking the shape of the text would let it
        // through.
        QTest::newRow("no date") << "DepPeriodoAte"
                                 << "2024-02-31"
                                 << "Data inválida."
                                 << "DepPeriodoAte";
    }
    void loadingValidatesAsTheFieldsDo()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        openScreen();
        fillScreen();
        // Starts from a complete valid set and spoils one field, so that only that field can cause
        // the message. Saving straight to the store gets the value into the file without passing
        // the screen's validation.
        FilterValues values = f->ValoresFiltros();
        values.insert(field, value);
        // The set keeps the index by its code as well as by its short name. With only the name
        // changed, the valid "001" would remain, so the code has to name a missing index too.
        if (field == QLatin1String("edtSgIndice"))
            values.insert(QStringLiteral("StCDIndice"), QStringLiteral("099"));
        f->Variantes().Save(QStringLiteral("Antiga"), values);
        // Emptied so that the text found after the load can only have come from the set. The index
        // variables get known values for the same reason: in the index row the set holds "099",
        // and "001" must still be there afterwards.
        f->edtCdEmpresa->SetText(QString());
        StCDIndice = QStringLiteral("001");
        StTpIndice = QStringLiteral("1");
        runAction("actCarregarVariante", QStringLiteral("Antiga"));
        QCOMPARE(shown(), QStringList{message});
        QCOMPARE(focusedName(f), focus);
        QCOMPARE(f->edtCdEmpresa->Text().isEmpty(), false); // the values stay
        QCOMPARE(StCDIndice, QStringLiteral("001"));        // a failed load keeps the index before it
        QCOMPARE(StTpIndice, QStringLiteral("1"));
    }

    // A set naming a company deleted from the database since it was saved.
    void setNamingACompanyThatNoLongerExists()
    {
        openScreen();
        s->env.exec({QStringLiteral("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('42', 'Encerrada Ltda.')")});
        f->edtCdEmpresa->SetText(QStringLiteral("42"));
        f->Vd_Empresa(true);
        QCOMPARE(f->edtNmEmpresa->Text(), QStringLiteral("Encerrada Ltda."));
        // Saved through the screen's own method, without the dialog, while the company still
        // exists.
        f->SalvarVariante(QStringLiteral("Encerrada"));
        s->env.exec({QStringLiteral("DELETE FROM EMPRESA WHERE CDEMPRESA = '42'")});
        // Another company, so that the "42" found at the end was put there by the load and not
        // left over.
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        runAction("actCarregarVariante", QStringLiteral("Encerrada"));
        QCOMPARE(shown(), QStringList{QStringLiteral("Empresa não cadastrada.")});
        QCOMPARE(focusedName(f), QStringLiteral("edtCdEmpresa"));
        QCOMPARE(f->edtCdEmpresa->Text(), QStringLiteral("42"));
        // The name is emptied along with the failed validation, so the missing company does not
        // appear beside the name of the one shown before.
        QCOMPARE(f->edtNmEmpresa->Text(), QString());
    }

    // A saved index among several of one short name is the one loaded, with no question.
    void setKeepsItsIndexAmongThoseOfOneShortName()
    {
        openScreen();
        f->Variantes().Save(QStringLiteral("IPCA diário"), {{"edtSgIndice", "IPCA"},
                                                            {"StCDIndice", "003"},
                                                            {"StTpIndice", "1"},
                                                            {"DepPeriodoDe", "2024-03-01"},
                                                            {"DepPeriodoAte", "2024-03-31"}});
        StTpIndice = QStringLiteral("2"); // a monthly index was in use
        StCDIndice = QStringLiteral("002");
        runAction("actCarregarVariante", QStringLiteral("IPCA diário"));
        QVERIFY2(shown().isEmpty(), qPrintable(shown().join('\n')));
        // A question about which index to use would have added a second dialog to this list.
        QCOMPARE(s->env.presenter->dialogs, QStringList{QStringLiteral("dlgVariante")});
        QCOMPARE(StCDIndice, QStringLiteral("003"));
        QCOMPARE(StTpIndice, QStringLiteral("1"));
        QCOMPARE(f->edtNmIndice->Text(), QStringLiteral("IPCA - número-índice pro rata die"));
        // The selectors the set says nothing of are left on "Todos".
        QVERIFY(f->rbtTodGrB->Checked() && f->rbtTodBem->Checked() && f->rbtTodFil->Checked() &&
                f->rbtTodCenC->Checked());
    }

    // A list string that does not decode changes nothing and says which list.
    void damagedListChangesNothing()
    {
        openScreen();
        // The list opens a quote that never closes, and the empty flag says that the list is the
        // one in use. The company is valid on purpose.
        f->Variantes().Save(QStringLiteral("Lista ruim"),
                            {{"edtCdEmpresa", "01"}, {"stTCdFilial", ""}, {"stCdFilial", "\"0001"}});
        runAction("actCarregarVariante", QStringLiteral("Lista ruim"));
        QCOMPARE(shown().size(), 1);
        QVERIFY2(shown().constFirst().startsWith(QStringLiteral("A lista de Filial da variante não pode ser lida: ")),
                 qPrintable(shown().constFirst()));
        // The valid company was not applied either: the lists are decoded before any field
        // changes, so a refused set leaves the screen as it was.
        QCOMPARE(f->edtCdEmpresa->Text(), QString());
        QVERIFY(f->rbtTodFil->Checked());
    }

    // The screen's store on a damaged file: loading tells it; saving sets it aside and tells where.
    void screenOnADamagedFile()
    {
        openScreen();
        // A guard before the write below: outside the test environment's folder, this test would
        // overwrite the sets of whoever runs it.
        QVERIFY2(storeFile().startsWith(s->env.dir.path()), qPrintable(storeFile()));
        // No save has run yet, so the folder may not exist, and write() does not create it.
        QDir().mkpath(QFileInfo(storeFile()).absolutePath());
        write(storeFile(), "{ danificado");
        runAction("actCarregarVariante", QStringLiteral("Qualquer"));
        QCOMPARE(s->env.presenter->dialogs, QStringList()); // the names could not be read
        QCOMPARE(shown().size(), 1);
        QVERIFY(shown().constFirst().contains(QStringLiteral("não pode ser lido")));
        s->env.presenter->clear();
        // Saving has to work although the names cannot be listed: its dialog still opens and takes
        // the new name.
        runAction("actSalvarVariante", QStringLiteral("Nova"));
        QCOMPARE(shown().size(), 1);
        QVERIFY2(shown().constFirst().contains(QStringLiteral("foi guardado como")), qPrintable(shown().constFirst()));
        const QStringList aside = setAsideFiles(storeFile());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(contents(QFileInfo(storeFile()).dir().filePath(aside.constFirst())), QByteArray("{ danificado"));
        QCOMPARE(f->Variantes().Names(), QStringList{QStringLiteral("Nova")});
    }

    // "Últimos valores" holds the values of the last report that ran, and only of one that ran.
    void lastValuesAfterAReportThatRan()
    {
        openScreen();
        QList<report::ReportBody> bodies;
        f->rpddPadrao->BodyReady = [&](const report::ReportBody& body, report::Output, const QString&) {
            bodies.append(body);
        };
        // Answers the question for a file name without a dialog, and puts the output in the folder
        // that cleanup() removes.
        f->rpddPadrao->AskFileName = [this](report::Output) { return config->filePath(QStringLiteral("r.csv")); };
        // A run that fails its validation keeps nothing.
        QVERIFY(!testenv::runChosenReport(f, QStringLiteral("Parâmetros"), bodies));
        QCOMPARE(shown(), QStringList{QStringLiteral("Empresa deve ser Informada.")});
        // Nothing is stored at all, which differs from a set stored with empty values.
        QVERIFY(!f->Variantes().Read(FilterSetStore::LastValuesName()));
        fillScreen();
        QVERIFY(testenv::runChosenReport(f, QStringLiteral("Parâmetros"), bodies));
        const auto last = f->Variantes().Read(FilterSetStore::LastValuesName());
        QVERIFY(last);
        // Holds only if the run itself leaves the filters as the user set them.
        QCOMPARE(*last, f->ValoresFiltros());
        QCOMPARE(last->value("stCdFilial"), QStringLiteral("\"0001\""));
        // The next run replaces them.
        f->DepPeriodoAte->SetText(QStringLiteral("30/04/2024"));
        QVERIFY(testenv::runChosenReport(f, QStringLiteral("Parâmetros"), bodies));
        QCOMPARE(f->Variantes().Read(FilterSetStore::LastValuesName())->value("DepPeriodoAte"),
                 QStringLiteral("2024-04-30"));
        // Two runs leave one set, listed by Names() like those the user saved.
        QCOMPARE(f->Variantes().Names(), QStringList{FilterSetStore::LastValuesName()});
    }
};

// Supplies main() with the application object that the widgets need. The class is declared in a
// source file, so its moc output has to be included after it.
QTEST_MAIN(tst_Variantes)
#include "tst_variantes.moc"

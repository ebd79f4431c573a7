// The outputs of a report as the user meets them: every file output on the menu panel and in the
// preview, the one save dialog (the name offered from the title and period, the folder kept per
// output, the suffix added), the file named in the status bar with a link to its folder, and the
// same file from the preview as from the menu.
#include "host/report/csv.h"
#include "host/report/output.h"
#include "host/report/render.h"
#include "tests/support/screenenv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

const QString kBem = QStringLiteral("Depreciação Contábil por Bem");

template <class T> T* child(QObject& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

class tst_ReportOutputs final : public QObject {
    Q_OBJECT

    QTemporaryDir config; // the application's settings, kept away from the user's own
    QTemporaryDir out;
    std::unique_ptr<testenv::ScreenEnv> s;
    TfrmDeprContBem* f = nullptr;
    QList<report::ReportBody> bodies;

    void open()
    {
        s = std::make_unique<testenv::ScreenEnv>();
        f = s->screen;
        QVERIFY(QFile::copy(QDir(QStringLiteral(KVD_REPORTS_DIR)).filePath(QStringLiteral("KVD047-01-bem.json")),
                            QDir(s->env.reportsDir).filePath(QStringLiteral("KVD047-01-bem.json"))));
        f->report::TfrmDadosGerRel::FormCreate(f);
        bodies.clear();
        f->rpddPadrao->ProgressDelay = 60000;
        f->rpddPadrao->BodyReady = [this](const report::ReportBody& body, report::Output, const QString&) {
            bodies.append(body);
        };
        f->edtCdEmpresa->SetText(QStringLiteral("01"));
        f->DepPeriodoDe->SetText(QStringLiteral("01/01/2025"));
        f->DepPeriodoAte->SetText(QStringLiteral("30/06/2025"));
        const int index = f->cbbReportNames->findText(kBem);
        QVERIFY(index >= 0);
        f->cbbReportNames->setCurrentIndex(index);
    }

    // What the save dialog showed when it opened.
    struct Asked {
        QString dialog;
        QString folder;
        QString name;
    };

    // Answers the save dialogs: records what each offered, and types `typed` (a path inside the
    // test's folder) or cancels when it is empty.
    void answerSaveDialogs(const QString& typed)
    {
        auto asked = std::make_shared<QList<Asked>>();
        s->env.presenter->dialogScript = [asked, typed](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            auto* name = files ? child<QLineEdit>(dialog, "fileNameEdit") : nullptr;
            if (!name)
                return int(QDialog::Rejected);
            asked->append({dialog.objectName(), files->directory().absolutePath(), name->text()});
            if (typed.isEmpty())
                return int(QDialog::Rejected);
            // The whole path as the name (typed keys would also open the name completer's list,
            // which a window manager may give them to).
            name->setText(typed);
            return int(QDialog::Accepted);
        };
        lastAsked_ = asked;
    }
    QList<Asked> asked() const { return lastAsked_ ? *lastAsked_ : QList<Asked>(); }
    std::shared_ptr<QList<Asked>> lastAsked_;

    QLabel* fileLink() const
    {
        auto* main = qobject_cast<QMainWindow*>(s->env.app->MainForm());
        return main ? main->statusBar()->findChild<QLabel*>(QStringLiteral("lnkAbrirPasta")) : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid() && out.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }
    void cleanup() { s.reset(); }

    void everyFileOutputIsOnTheMenuAndInThePreview()
    {
        open();
        QStringList names;
        for (const report::FileOutput* output : report::FileOutputs())
            names.append(output->Name());
        QVERIFY2(names.size() >= 2 && names.mid(0, 2) == (QStringList{QStringLiteral("PDF"), QStringLiteral("CSV")}),
                 qPrintable(names.join(QLatin1Char(' '))));
        for (const report::FileOutput* output : report::FileOutputs()) {
            const QString button = report::OutputObjectName(QStringLiteral("btnExportar"), *output);
            auto* onMenu = f->panMenu->findChild<QToolButton*>(button);
            QVERIFY2(onMenu, qPrintable(button));
            QCOMPARE(onMenu->text(), output->Name());
            QCOMPARE(report::FindFileOutput(output->Suffix().toUpper()), output);
            QCOMPARE(report::Output::ToFile(output->Suffix()).File(), output);
        }
        QCOMPARE(f->btnExportarPdf->objectName(), QStringLiteral("btnExportarPdf"));
        QCOMPARE(f->btnExportarCsv->objectName(), QStringLiteral("btnExportarCsv"));
        QVERIFY(!report::Output::Preview.File() && !report::Output::Print.File());
        QVERIFY(!report::FindFileOutput(QStringLiteral("doc")));

        // The preview has a button for each of them too.
        QStringList missing;
        s->env.presenter->dialogScript = [&](QDialog& dialog) {
            for (const report::FileOutput* output : report::FileOutputs()) {
                const QString button = report::OutputObjectName(QStringLiteral("btnExportar"), *output);
                auto* b = dialog.findChild<QToolButton*>(button);
                if (!b || b->text() != QStringLiteral("Exportar %1").arg(output->Name()))
                    missing.append(button);
            }
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(f->btnVisualizar, Qt::LeftButton);
        QCOMPARE(s->env.presenter->dialogs, QStringList{QStringLiteral("dlgVisualizar")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    }

    void suggestedNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title and period") << kBem << "Período: 01/01/2025 a 30/06/2025"
                                          << "csv" << kBem + " - 01-01-2025 a 30-06-2025.csv";
        QTest::newRow("no period") << "Resumo" << "" << "pdf" << "Resumo.pdf";
        QTest::newRow("no title") << "" << "01/2025" << "csv" << "relatorio - 01-2025.csv";
        QTest::newRow("characters a name cannot hold")
            << "A/B: \"C\"?" << "" << "pdf" << "A_B_ _C__.pdf";
    }
    void suggestedNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, period);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        const report::FileOutput* output = report::FindFileOutput(suffix);
        QVERIFY(output);
        QCOMPARE(report::SuggestedFileName(title, period, *output), expected);
    }

    // From the menu: the dialog offers the title and period in the home folder at first, then the
    // folder last used by that output; the file is named in the status bar with its folder's link.
    void saveDialogOffersTheNameAndKeepsTheFolder()
    {
        open();
        QVERIFY(QDir(out.path()).mkpath(QStringLiteral("csv")));
        const QString folder = QDir(out.path()).filePath(QStringLiteral("csv"));
        const QString typed = QDir(folder).filePath(QStringLiteral("mensal")); // no suffix
        answerSaveDialogs(typed);
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QVERIFY2(s->env.presenter->messages.isEmpty(), qPrintable(s->env.presenter->texts().join(QLatin1Char('\n'))));
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(asked().size(), 1);
        QCOMPARE(asked().at(0).dialog, QStringLiteral("dlgExportarCsv"));
        QCOMPARE(asked().at(0).name, kBem + QStringLiteral(" - 01-01-2025 a 30-06-2025.csv"));
        QCOMPARE(QDir(asked().at(0).folder).canonicalPath(), QDir::home().canonicalPath());
        const QString written = typed + QStringLiteral(".csv");
        QVERIFY(QFile::exists(written));

        QLabel* link = fileLink();
        QVERIFY(link && link->isVisible());
        QVERIFY2(link->text().contains(QDir::toNativeSeparators(written).toHtmlEscaped()), qPrintable(link->text()));
        QVERIFY2(link->text().contains(QStringLiteral("href=\"%1\"")
                                           .arg(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded))),
                 qPrintable(link->text()));
        QVERIFY(link->text().contains(QStringLiteral("Abrir pasta")));

        // Again: the CSV dialog opens where the last CSV went; the PDF's is still at home.
        answerSaveDialogs(QString());
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QTest::mouseClick(f->btnExportarPdf, Qt::LeftButton);
        QCOMPARE(asked().size(), 2);
        QCOMPARE(QDir(asked().at(0).folder).canonicalPath(), QDir(folder).canonicalPath());
        QCOMPARE(asked().at(1).dialog, QStringLiteral("dlgExportarPdf"));
        QCOMPARE(QDir(asked().at(1).folder).canonicalPath(), QDir::home().canonicalPath());
        QCOMPARE(bodies.size(), 1); // cancelled: nothing ran
        QVERIFY(s->env.presenter->messages.isEmpty());
    }

    // A file written as the run makes its lines holds what the whole body gives, whether the lines
    // are also kept for the body or not.
    void streamedFilesHoldTheWholeBody()
    {
        open();
        const QString kept = QDir(out.path()).filePath(QStringLiteral("guardado.csv"));
        const QString streamed = QDir(out.path()).filePath(QStringLiteral("corrido.csv"));
        QString next = kept;
        f->rpddPadrao->AskFileName = [&](report::Output) { return next; };
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QCOMPARE(bodies.size(), 1);
        QVERIFY(bodies.at(0).lines.size() > 10);
        QBuffer whole;
        QVERIFY(whole.open(QIODevice::WriteOnly));
        report::WriteCsv(bodies.at(0), whole);
        const auto read = [](const QString& name) {
            QFile file(name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QCOMPARE(read(kept), whole.data());

        next = streamed;
        f->rpddPadrao->BodyReady = nullptr;
        QTest::mouseClick(f->btnExportarCsv, Qt::LeftButton);
        QVERIFY2(s->env.presenter->messages.isEmpty(), qPrintable(s->env.presenter->texts().join(QLatin1Char('\n'))));
        // The same file but for the time of issue, which may have turned a minute.
        const auto withoutIssue = [](QByteArray text) {
            QList<QByteArray> rows = text.split('\n');
            rows.removeIf([](const QByteArray& row) { return row.startsWith("\"Emiss"); });
            return rows;
        };
        QCOMPARE(withoutIssue(read(streamed)), withoutIssue(whole.data()));
    }

    // The menu's PDF, written as the run makes its lines (they wait in a temporary file, the pages
    // are fitted over all of them), is the file that the whole body of the same run gives.
    void streamedPdfIsTheWholeBodysPdf()
    {
        open();
        const QString streamed = QDir(out.path()).filePath(QStringLiteral("corrido.pdf"));
        const QString whole = QDir(out.path()).filePath(QStringLiteral("inteiro.pdf"));
        f->rpddPadrao->AskFileName = [&](report::Output) { return streamed; };
        QTest::mouseClick(f->btnExportarPdf, Qt::LeftButton);
        QVERIFY2(s->env.presenter->messages.isEmpty(), qPrintable(s->env.presenter->texts().join(QLatin1Char('\n'))));
        QCOMPARE(bodies.size(), 1);
        QVERIFY(bodies.at(0).lines.size() > 10);
        QString error;
        QVERIFY2(report::WritePdf(bodies.at(0), whole, &error), qPrintable(error));
        const auto read = [](const QString& name) {
            QFile file(name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray expected = read(whole);
        QVERIFY(expected.startsWith("%PDF-"));
        QCOMPARE(read(streamed), expected);
    }

    // The preview writes the same file as the menu does from the same body.
    void previewWritesEveryOutputFromItsBody()
    {
        open();
        QString written;
        report::ReportBody shownBody;
        const report::ReportRenderers saved = report::Renderers();
        report::Renderers().preview = [&](const report::ReportBody& body) {
            shownBody = body;
            saved.preview(body);
        };
        written = QDir(out.path()).filePath(QStringLiteral("visualizado.csv"));
        QFile::remove(written);
        auto asked = std::make_shared<QStringList>();
        s->env.presenter->dialogScript = [&, asked](QDialog& dialog) {
            if (dialog.objectName() == QLatin1String("dlgVisualizar")) {
                if (auto* b = dialog.findChild<QToolButton*>(QStringLiteral("btnExportarCsv")))
                    QTest::mouseClick(b, Qt::LeftButton);
                return int(QDialog::Accepted);
            }
            auto* name = child<QLineEdit>(dialog, "fileNameEdit");
            if (!name)
                return int(QDialog::Rejected);
            asked->append(name->text());
            name->setText(written);
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(f->btnVisualizar, Qt::LeftButton);
        report::Renderers() = saved;
        QVERIFY2(s->env.presenter->messages.isEmpty(), qPrintable(s->env.presenter->texts().join(QLatin1Char('\n'))));
        QCOMPARE(s->env.presenter->dialogs, (QStringList{QStringLiteral("dlgVisualizar"), QStringLiteral("dlgExportarCsv")}));
        QCOMPARE(*asked, QStringList{kBem + QStringLiteral(" - 01-01-2025 a 30-06-2025.csv")});
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QBuffer expected;
        QVERIFY(expected.open(QIODevice::WriteOnly));
        report::WriteCsv(shownBody, expected);
        QCOMPARE(file.readAll(), expected.data());
        QVERIFY(fileLink() && fileLink()->text().contains(QDir::toNativeSeparators(written).toHtmlEscaped()));
    }
};

QTEST_MAIN(tst_ReportOutputs)
#include "tst_reportoutputs.moc"

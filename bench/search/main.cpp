// kvd-bench-search: the search of the asset pick list on a large company, on any engine.
//
//   kvd-bench-search [--database FILE|URL] [--assets N] [--runs R] [--text TEXT]...
//
// Opens the asset list exactly as the screen's asset lookup does (qryCdPatr, company 01), offscreen,
// and for each text measures the key that completes it until the grid shows the rows found (the
// search box's query run, its first rows read, the grid painted), beside the same search query run
// directly on a connection of its own with its first 256 rows read (the database's own time), the
// two alternating in the same run. Without --database it makes an SQLite file of N assets
// (default 1,666,667, which gives company 01 a million) with kvd-demodb in a process of its own;
// a server database (postgresql:// or firebird://, filled beforehand by kvd-demodb, its password
// in KVD_DB_PASSWORD) is measured the same way.
#include "bench/common/measure.h"
#include "db/connection.h"
#include "db/sql.h"
#include "host/comp/listsearch.h"
#include "host/comp/picklist.h"
#include "host/data/connection.h"
#include "host/data/dataset.h"
#include "host/data/pgstream.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/forms.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QStringList kAssetSql{QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO "), QStringLiteral("FROM  BEMATIVO"),
                            QStringLiteral("WHERE CDEMPRESA = :P_CDEMPRESA "), QStringLiteral("ORDER BY NMBEMATIVO")};
const QString kCaption = QStringLiteral("Bens|Não há bem cadastrado.");

// Texts a user types: a name's first word late in the name order, a later word with a blank, a
// code's start, a text that nothing matches, and one letter that many names have a word starting
// with.
const QStringList kTexts{QStringLiteral("Torno"), QStringLiteral("série 00"), QStringLiteral("09999"),
                         QStringLiteral("xyzw"), QStringLiteral("a")};

[[noreturn]] void fail(const QString& message)
{
    std::fputs(("kvd-bench-search: " + message + '\n').toLocal8Bit().constData(), stderr);
    std::exit(1);
}

// The search query run directly: the SQL the search box runs (the statement's own ORDER BY given
// outside; on the servers, the count of the search texts first where the text is longer than a start,
// then the rows found from them when they are few, or the texts of the start walked in name order;
// on PostgreSQL through a cursor, as the box reads it), its first 256 rows read. *how: "from the
// search texts" (found and sorted), "walking the texts of its start" or empty (every row tested).
double referenceMs(const QSqlDatabase& database, db::Engine engine, const QString& text, int* rows, QString* how)
{
    const QString code = QStringLiteral("Q.CDPATRIBEMATIVO");
    const QString name = QStringLiteral("Q.NMBEMATIVO");
    const comp::TListRows::Condition condition = comp::TListRows::MatchCondition(engine, code, name, text);
    const QString statement = QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = ? ");
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(database);
    query.setForwardOnly(true);
    const std::optional<comp::TListRows::Driving> driving = comp::TListRows::DrivingTexts(
        engine, QStringLiteral("CDPATRIBEMATIVO"), QStringLiteral("NMBEMATIVO"), code, name, text);
    bool driven = false;
    bool ordered = false;
    if (driving && (driving->counted || driving->ordered.sql.isEmpty())) {
        QSqlQuery count(database);
        count.setForwardOnly(true);
        if (!count.prepare(driving->count))
            fail(count.lastError().text());
        for (const QVariant& value : driving->keys.values)
            count.addBindValue(value);
        if (!count.exec() || !count.next())
            fail(count.lastError().text());
        driven = count.value(0).toLongLong() <= comp::TListRows::kDrivenLimit;
    }
    ordered = driving && !driven && !driving->ordered.sql.isEmpty();
    *how = driven    ? QStringLiteral("from the search texts")
           : ordered ? QStringLiteral("walking the texts of its start")
                     : QString();
    // Ordered as the search box orders: on Firebird, by an expression when the rows found are to be
    // sorted rather than the name index walked.
    const bool sorted = engine == db::Engine::Firebird && (driven || (!driving && text.size() >= 3));
    const QString order = sorted ? QStringLiteral("COALESCE(Q.NMBEMATIVO, Q.NMBEMATIVO)") : name;
    const auto joined = [&](const data::TDataSet::TKeys& keys, const QString& where, const QString& by) {
        return QStringLiteral("SELECT Q.* FROM (%1) K JOIN (%2) Q ON %3 = K.CHAVE WHERE %4 ORDER BY %5")
            .arg(keys.sql, statement, code, where, by);
    };
    const QString sql =
        driven    ? joined(driving->keys, condition.sql, order)
        : ordered ? joined(driving->ordered, driving->orderedCondition, driving->orderedOrder)
                  : QStringLiteral("SELECT * FROM (%1) Q WHERE %2 ORDER BY %3").arg(statement, condition.sql, order);
    QVariantList values;
    if (driven)
        values.append(driving->keys.values);
    if (ordered)
        values.append(driving->ordered.values);
    values.append(QStringLiteral("01"));
    values.append(condition.values);
    if (engine == db::Engine::PostgreSql) {
        // As the search box reads it: streamed, through a cursor planned for the first rows.
        query = data::ExecStreaming(database, sql, values, std::nullopt, data::StreamPlan::FirstRows);
        if (!query.isActive())
            fail(query.lastError().text());
    } else {
        if (!query.prepare(sql))
            fail(query.lastError().text());
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec())
            fail(query.lastError().text());
    }
    *rows = 0;
    while (*rows < 256 && query.next())
        ++*rows;
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::QuietOffscreenNotes();
    QApplication qapp(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The asset pick list's search on a large company."));
    parser.addHelpOption();
    const QCommandLineOption databaseOption(QStringLiteral("database"),
                                            QStringLiteral("Database file or URL (default: a temporary file)."),
                                            QStringLiteral("FILE|URL"));
    const QCommandLineOption assetsOption(QStringLiteral("assets"),
                                          QStringLiteral("Assets of a file to be made (default 1666667)."),
                                          QStringLiteral("N"), QStringLiteral("1666667"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Searches per text (default 7)."),
                                        QStringLiteral("R"), QStringLiteral("7"));
    const QCommandLineOption textOption(QStringLiteral("text"),
                                        QStringLiteral("A text to search instead of the usual ones (repeatable)."),
                                        QStringLiteral("TEXT"));
    parser.addOptions({databaseOption, assetsOption, runsOption, textOption});
    parser.process(qapp);
    const int runs = std::max(3, parser.value(runsOption).toInt());
    const QStringList texts = parser.isSet(textOption) ? parser.values(textOption) : kTexts;

    QTemporaryDir scratch;
    QString target = parser.value(databaseOption);
    if (target.isEmpty()) {
        target = scratch.filePath(QStringLiteral("empresa.sqlite"));
        bench::print(QStringLiteral("making %1 assets in %2 ...").arg(parser.value(assetsOption), target));
        QProcess maker;
        maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        maker.start(QStringLiteral(KVD_DEMODB_TOOL), {QStringLiteral("--database"), target, QStringLiteral("--assets"),
                                                      parser.value(assetsOption), QStringLiteral("--no-entries")});
        if (!maker.waitForFinished(-1) || maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0)
            fail(QStringLiteral("kvd-demodb failed"));
    }

    try {
        vcl::InitRegionalSettings(QStringLiteral("pt_BR"));
        vcl::TApplication application;
        data::TdtmDBGeral dataModule;
        dataModule.Connect(target);
        const db::DatabaseUrl url = db::DatabaseUrl::parse(target);
        const db::Connection reference(url, db::passwordFromEnvironment());
        application.MainForm()->show();
        QApplication::processEvents();

        QObject screen;
        auto* qryCdPatr = new data::TADOIBQuery(&screen, QStringLiteral("qryCdPatr"));
        qryCdPatr->SetSQL(kAssetSql);
        new data::TADOIBStringField(&screen, qryCdPatr->Query(), QStringLiteral("qryCdPatrCDPATRIBEMATIVO"),
                                    QStringLiteral("CDPATRIBEMATIVO"));
        new data::TADOIBStringField(&screen, qryCdPatr->Query(), QStringLiteral("qryCdPatrNMBEMATIVO"),
                                    QStringLiteral("NMBEMATIVO"));
        auto* dtsCdPatr = new data::TDataSource(&screen, QStringLiteral("dtsCdPatr"));
        dtsCdPatr->DataSet = qryCdPatr->Query();
        qryCdPatr->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(QStringLiteral("01"));
        qryCdPatr->Open();
        bench::print(QStringLiteral("%1: company 01 lists %2 assets")
                         .arg(db::maskedAddress(target))
                         .arg(qryCdPatr->Query()->CountRows()));

        vcl::ScopedRecordingPresenter presenter;
        presenter->dialogScript = [&](QDialog& dialog) {
            auto* search = dialog.findChild<QLineEdit*>(QStringLiteral("edtBusca"));
            auto* grid = dialog.findChild<QTableView*>(QStringLiteral("grdPesquisaLista"));
            auto* notice = dialog.findChild<QLabel*>(QStringLiteral("lblBusca"));
            for (int i = 0; i < 20; ++i)
                QApplication::processEvents(); // shown, painted, its rows counted
            bench::print(QStringLiteral("\nthe key that completes the text until the grid is painted, against the same "
                                        "query's first 256 rows run directly, %1 of each, taking turns")
                             .arg(runs));
            for (const QString& text : texts) {
                QList<double> list;
                QList<double> raw;
                int rows = 0;
                int shown = 0;
                QString how;
                for (int run = 0; run < runs; ++run) {
                    raw.append(referenceMs(reference.database(), url.engine, text, &rows, &how));
                    search->setFocus();
                    search->setText(text.chopped(1)); // not searched: no edit by the user
                    QElapsedTimer timer;
                    timer.start();
                    QTest::keyClick(search, text.back().toLatin1());
                    grid->viewport()->repaint();
                    list.append(timer.nsecsElapsed() / 1e6);
                    shown = notice->isVisible() ? 0 : grid->model()->rowCount();
                    search->selectAll();
                    QTest::keyClick(search, Qt::Key_Backspace); // every row again, untimed
                }
                bench::report(
                    QStringLiteral("  \"%1\": %2 rows found (%3 by the query alone%4)%5")
                        .arg(text)
                        .arg(shown)
                        .arg(rows)
                        .arg(how.isEmpty() ? QString() : QStringLiteral(", ") + how)
                        .arg(bench::median(list) <= 300 ? QString() : QStringLiteral(" — over the 300 ms target")),
                    QStringLiteral("search box"), list, QStringLiteral("query alone"), raw, QStringLiteral("ms"));
            }
            return int(QDialog::Rejected);
        };
        QString list;
        comp::PesquisaLista(dtsCdPatr, QStringLiteral("CDPATRIBEMATIVO"), kCaption, false, list);
    } catch (const vcl::Exception& e) {
        fail(e.Message());
    } catch (const db::DatabaseError& e) {
        fail(e.message());
    }
    return 0;
}

// kvd-bench-keylist: what a report's code list costs on the company database the URL names. A
// definition that counts the company's assets in a list runs with lists of growing length (the
// company's own asset codes first, then codes no asset has), through the report engine as a run
// binds and executes it; each length is timed over a few runs on one connection of the reader.
//
//   kvd-bench-keylist --database URL [--keys N[,N...]] [--runs N]
//
// The password of a server database comes from KVD_DB_PASSWORD, as for the application.
#include "host/comp/picklist.h"
#include "host/data/connection.h"
#include "host/data/params.h"
#include "host/report/definition.h"
#include "host/report/bodybuilder.h"
#include "host/report/output.h"
#include "host/report/run.h"
#include "host/report/statement.h"
#include "host/vcl/exceptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Company database URL."),
                                      QStringLiteral("URL"));
    const QCommandLineOption keys(QStringLiteral("keys"), QStringLiteral("List lengths, comma separated."),
                                  QStringLiteral("N,..."), QStringLiteral("0,1000,10000,100000"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs per length."), QStringLiteral("N"),
                                  QStringLiteral("3"));
    parser.addOptions({database, keys, runs});
    parser.process(app);
    QTextStream out(stdout);
    try {
        if (!parser.isSet(database))
            throw vcl::Exception(QStringLiteral("--database is required"));
        data::TdtmDBGeral module;
        module.Connect(parser.value(database));
        const QSqlDatabase db = module.Database();
        const db::Engine dialect = db::engineOf(db);

        QStringList codes;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT CDPATRIBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01'")))
                throw vcl::Exception(QStringLiteral("cannot read the asset codes"));
            while (q.next())
                codes.append(q.value(0).toString().trimmed());
        }
        report::ReportDefinition definition;
        definition.title = QStringLiteral("Lista");
        definition.kinds.insert(QStringLiteral("P_L"), report::ParamKind::List);
        const QString sql = QStringLiteral(
            "SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = '01' AND CDPATRIBEMATIVO IN (:P_L)");

        out << "engine " << db.driverName() << ", " << codes.size() << " assets of company 01\n";
        out << "keys      bind ms   run ms (median of " << parser.value(runs) << ")   rows counted\n";
        for (const QString& lengthText : parser.value(keys).split(u',')) {
            const int length = lengthText.toInt();
            QStringList list = codes.mid(0, length);
            for (int i = 0; list.size() < length; ++i)
                list.append(QStringLiteral("X%1").arg(i, 9, 10, QLatin1Char('0')));
            data::TParams params;
            params.Add(QStringLiteral("P_L")).SetAsString(comp::EncodeKeyList(list));
            std::vector<double> bindMs, runMs;
            qint64 counted = -1;
            for (int r = 0; r < parser.value(runs).toInt(); ++r) {
                QElapsedTimer timer;
                timer.start();
                const report::BoundSql bound = report::BindSql(sql, definition, params, dialect);
                bindMs.push_back(timer.nsecsElapsed() / 1e6);
                timer.restart();
                QSqlQuery q = report::ExecBound(db, bound, QStringLiteral("a contagem"), definition.title);
                if (q.next())
                    counted = q.value(0).toLongLong();
                runMs.push_back(timer.nsecsElapsed() / 1e6);
            }
            std::sort(bindMs.begin(), bindMs.end());
            std::sort(runMs.begin(), runMs.end());
            out << QStringLiteral("%1 %2 %3   %4\n")
                       .arg(length, 7)
                       .arg(bindMs[bindMs.size() / 2], 9, 'f', 1)
                       .arg(runMs[runMs.size() / 2], 9, 'f', 1)
                       .arg(counted);
            out.flush();
        }
    } catch (const vcl::Exception& error) {
        QTextStream(stderr) << "kvd-bench-keylist: " << error.Message() << '\n';
        return 1;
    }
    return 0;
}

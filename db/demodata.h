#pragma once
// The deterministic demo data set: two companies with their branches, asset groups, cost
// centres, a few hundred (or a few million) assets, their posted monthly depreciation and daily
// and monthly indexes with values.
//
// What it contains, for people testing the report by hand:
//   EMPRESA   "01" Metalúrgica Serra Azul (industrial), "02" Comercial Atlântico (distribution).
//             "01" is calculated through DemoOptions::calculatedThrough, "02" one month less
//             (a company whose closing is late), both NULL when no entries are posted.
//   FILIAL    "0001".."0004" per company; "0001" is the head office ("Matriz ...").
//   GRUPOBEM  per company: EDIF 4 %, INST 10 %, MAQ 10 %, MOV 10 %, VEIC 20 %, INFO 20 %,
//             TERR 0 % (land is not depreciated).
//   CENTCUST  1000 Administração, 1100 Financeiro, 1200 Recursos Humanos, 2000 Produção,
//             2100 Manutenção, 2200 Qualidade, 3000 Comercial, 3100 Logística,
//             4000 Tecnologia da Informação.
//   BEMATIVO  codes zero-padded per company ("000001"...), 60 % of the assets in "01".
//             The first six of each company are fixed cases: land (no entries), a building,
//             a work of art whose residual value is its whole cost (no entries), a machine with
//             its own 15 % rate, an installation with its own 6.6667 % rate (amounts that do
//             not divide evenly) and a vehicle with a residual value. Further assets are
//             random; some have residual values or their own rates.
//   MOTIVOBAIXA '1' Venda, '2' Sucata, '3' Perda, '4' Doação (sale, scrap, loss, donation).
//   BAIXABEM  write-offs: each year after the one of its acquisition, an asset still in the books
//             is written off with a chance of 3.5 % (10 % once fully depreciated, and then
//             more often scrapped than sold), on any day of that year up to
//             calculatedThrough (so the old assets lose some 3 to 5 % a year, fully depreciated
//             ones and others, and the current year has its own); nearly half of them sold (for about
//             the book value, give or take 30 %, plus a little of the cost), the rest scrapped,
//             lost or donated (the first four of a company take the four reasons in turn).
//             Land is only sold; the six fixed cases are never written off.
//             Depreciation stops after the disposal's month (db/depreciation.h).
//   INDICE    "001" USD   daily,   value              (IDPERVALOR '2')
//             "002" IPCA  monthly, index number       (IDPERVALOR '2')
//             "003" IPCA  daily,   index number pro rata die (IDPERVALOR '2'): shares its
//                          short name with "002" under another type, so a lookup by short
//                          name alone finds two indexes
//             "004" IGPM  monthly, variation in %     (IDPERVALOR '1')
//             "005" CDI   daily,   rate in % a day    (IDPERVALOR '1')
//             Values are invented, not official series.
//
// The same options always give the same content, row for row and value for value.

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace db {

struct DemoOptions final {
    qint64 assets = 300; // over both companies
    // Month-end through which company "01" has posted depreciation; "02" is a month behind.
    QDate calculatedThrough{2026, 11, 30};
    quint64 seed = 20190101;
    // Without entries MOVDEPRECIACAO stays empty and no company is "calculated through" yet;
    // every other table is exactly as with entries.
    bool postEntries = true;
    // Acquisition dates are spread evenly over these days. Index values cover the whole years
    // from acquiredFrom to the later of acquiredTo and calculatedThrough.
    QDate acquiredFrom{2019, 1, 1};
    QDate acquiredTo{2026, 12, 31};
};

struct DemoSummary final {
    std::vector<std::pair<QString, qint64>> rowCounts; // per table, in tableNames() order
    qint64 loadMilliseconds = 0;                       // tables and rows
    qint64 indexMilliseconds = 0;                      // secondary indexes and statistics afterwards

    qint64 rowCount(const QString& table) const;
};

// Creates the schema on `database` (open and empty) and fills it. The rows go in as one
// transaction, the secondary indexes after them. On SQLite the connection runs with bulk-load
// settings meanwhile and gets its own back afterwards.
// Throws std::invalid_argument for options out of range (calculatedThrough not a month's last
// day, acquisition range empty, negative asset count) and DatabaseError for database failures.
DemoSummary createDemoDatabase(QSqlDatabase& database, const DemoOptions& options = {});

} // namespace db

// Generation of the demo data set. All randomness comes from SplitMix64 streams derived from the
// seed, one per company and one per index, so the assets of one company do not shift when the
// asset count or another stream changes.

#include "db/demodata.h"

#include "db/depreciation.h"
#include "db/money.h"
#include "db/prng.h"
#include "db/schema.h"
#include "db/sql.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <QStringView>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <stdexcept>

namespace db {

namespace {

// ---- Catalogue -------------------------------------------------------------------------------

enum class Qualifier { Place, Serial, Plate, Room };

struct CostCentre final {
    QStringView code;
    QStringView name;
};

constexpr std::array kCostCentres{
    CostCentre{u"1000", u"Administração"},     CostCentre{u"1100", u"Financeiro"},
    CostCentre{u"1200", u"Recursos Humanos"},  CostCentre{u"2000", u"Produção"},
    CostCentre{u"2100", u"Manutenção"},        CostCentre{u"2200", u"Qualidade"},
    CostCentre{u"3000", u"Comercial"},         CostCentre{u"3100", u"Logística"},
    CostCentre{u"4000", u"Tecnologia da Informação"},
};

// Names stay short enough for " - " plus the longest qualifier to fit NMBEMATIVO's 50 characters.
constexpr QStringView kBuildingNames[] = {u"Galpão industrial",  u"Prédio administrativo",
                                          u"Depósito de matéria-prima", u"Refeitório",
                                          u"Guarita e portaria", u"Centro de distribuição"};
constexpr QStringView kLandNames[] = {u"Terreno urbano", u"Terreno industrial"};
constexpr QStringView kInstallationNames[] = {u"Subestação elétrica",    u"Rede de ar comprimido",
                                              u"Combate a incêndio",     u"Cabeamento estruturado",
                                              u"Sistema de exaustão",    u"Instalação hidráulica",
                                              u"Climatização central"};
constexpr QStringView kIndustrialMachineNames[] = {
    u"Torno CNC",           u"Centro de usinagem vertical",     u"Prensa hidráulica 100 t",
    u"Prensa excêntrica 60 t", u"Fresadora ferramenteira",      u"Guilhotina hidráulica",
    u"Dobradeira CNC",      u"Compressor de ar parafuso 40 HP", u"Ponte rolante 10 t",
    u"Máquina de solda MIG", u"Retificadora plana",             u"Serra fita horizontal",
    u"Empilhadeira a gás 2,5 t"};
constexpr QStringView kLogisticsMachineNames[] = {
    u"Empilhadeira elétrica 2,5 t", u"Paleteira elétrica",     u"Transpaleteira manual",
    u"Esteira transportadora",      u"Plataforma elevatória",  u"Balança rodoviária",
    u"Seladora automática",         u"Gerador a diesel 150 kVA", u"Compressor de ar 20 HP"};
constexpr QStringView kFurnitureNames[] = {
    u"Mesa de escritório em L", u"Cadeira giratória com braços", u"Cadeira fixa",
    u"Armário de aço 2 portas", u"Arquivo de aço 4 gavetas",     u"Estante metálica",
    u"Mesa de reunião 8 lugares", u"Balcão de atendimento",      u"Bebedouro industrial",
    u"Ar-condicionado split 12000 BTU", u"Geladeira do refeitório", u"Sofá da recepção"};
constexpr QStringView kVehicleNames[] = {u"Caminhão baú 3/4",        u"Caminhão toco carroceria",
                                         u"Automóvel sedã 1.6 flex", u"Automóvel hatch 1.0 flex",
                                         u"Furgão de carga",         u"Picape cabine dupla",
                                         u"Motocicleta 160 cc",      u"Van de passageiros"};
constexpr QStringView kComputerNames[] = {
    u"Notebook 14 pol. 16 GB",  u"Desktop 8 GB",          u"Monitor LED 24 pol.",
    u"Servidor rack 2U",        u"Impressora multifuncional laser", u"Switch gerenciável 48 portas",
    u"Nobreak 3 kVA",           u"Coletor de dados portátil", u"Storage 12 TB",
    u"Roteador de borda",       u"Tablet 10 pol."};

constexpr QStringView kBuildingCentres[] = {u"1000", u"2000", u"3100"};
constexpr QStringView kLandCentres[] = {u"1000"};
constexpr QStringView kInstallationCentres[] = {u"2000", u"2100", u"1000"};
constexpr QStringView kMachineCentres[] = {u"2000", u"2100", u"2200", u"3100"};
constexpr QStringView kFurnitureCentres[] = {u"1000", u"1100", u"1200", u"2000", u"3000"};
constexpr QStringView kVehicleCentres[] = {u"3000", u"3100", u"1000"};
constexpr QStringView kComputerCentres[] = {u"4000", u"1000", u"1100", u"3000"};

enum Group : std::size_t { Edif, Inst, Maq, Mov, Veic, Info, Terr, GroupCount };

struct GroupKind final {
    QStringView code;
    QStringView name;
    qint64 rate; // kRateScale units
    qint64 minReais;
    qint64 maxReais;
    bool wholeReais;
    Qualifier qualifier;
    std::span<const QStringView> names;
    std::span<const QStringView> costCentres;
};

// The usual annual rates for each kind of asset.
constexpr std::array<GroupKind, GroupCount> kGroups{
    GroupKind{u"EDIF", u"Edificações", 4 * kRateScale, 350'000, 4'800'000, true, Qualifier::Place,
              kBuildingNames, kBuildingCentres},
    GroupKind{u"INST", u"Instalações", 10 * kRateScale, 8'000, 280'000, false, Qualifier::Place,
              kInstallationNames, kInstallationCentres},
    GroupKind{u"MAQ", u"Máquinas e equipamentos", 10 * kRateScale, 15'000, 1'200'000, false,
              Qualifier::Serial, kIndustrialMachineNames, kMachineCentres},
    GroupKind{u"MOV", u"Móveis e utensílios", 10 * kRateScale, 450, 18'000, false, Qualifier::Room,
              kFurnitureNames, kFurnitureCentres},
    GroupKind{u"VEIC", u"Veículos", 20 * kRateScale, 55'000, 480'000, false, Qualifier::Plate, kVehicleNames,
              kVehicleCentres},
    GroupKind{u"INFO", u"Equipamentos de informática", 20 * kRateScale, 1'800, 65'000, false,
              Qualifier::Serial, kComputerNames, kComputerCentres},
    GroupKind{u"TERR", u"Terrenos", 0, 250'000, 3'500'000, true, Qualifier::Place, kLandNames, kLandCentres},
};

struct Branch final {
    QStringView code;
    QStringView name;
    QStringView city;
    int weight;
};

constexpr Branch kBranches01[] = {
    {u"0001", u"Matriz São Paulo", u"São Paulo", 5},
    {u"0002", u"Filial Campinas", u"Campinas", 3},
    {u"0003", u"Filial Sorocaba", u"Sorocaba", 2},
    {u"0004", u"Filial São José dos Campos", u"São José dos Campos", 2},
};
constexpr Branch kBranches02[] = {
    {u"0001", u"Matriz Rio de Janeiro", u"Rio de Janeiro", 5},
    {u"0002", u"Filial Niterói", u"Niterói", 2},
    {u"0003", u"Filial Belo Horizonte", u"Belo Horizonte", 3},
    {u"0004", u"Filial Vitória", u"Vitória", 2},
};

struct Company final {
    QStringView code;
    QStringView name;
    std::span<const Branch> branches;
    std::array<int, GroupCount> groupWeights; // share of random assets per group
    std::span<const QStringView> machineNames;
    quint64 stream;
};

constexpr std::array kCompanies{
    Company{u"01", u"Metalúrgica Serra Azul Ind. e Com. Ltda.", kBranches01, {2, 7, 24, 28, 8, 30, 1},
            kIndustrialMachineNames, 1},
    Company{u"02", u"Comercial Atlântico Distribuidora S.A.", kBranches02, {2, 4, 8, 36, 14, 35, 1},
            kLogisticsMachineNames, 2},
};

// The first assets of every company, so that each demo, however small, holds these cases.
enum class Fixed { None, Land, Building, Artwork, MachineOwnRate, InstallationOwnRate, VehicleResidual };
constexpr std::array kFixedCases{Fixed::Land,           Fixed::Building,
                                 Fixed::Artwork,        Fixed::MachineOwnRate,
                                 Fixed::InstallationOwnRate, Fixed::VehicleResidual};
constexpr std::array<Group, kFixedCases.size()> kFixedGroups{Terr, Edif, Mov, Maq, Inst, Veic};

// Own rates: machines in two or three shifts (×1.5, ×2) and installations over 15 years.
constexpr qint64 kTwoShiftRate = 15 * kRateScale;
constexpr qint64 kThreeShiftRate = 20 * kRateScale;
constexpr qint64 kFifteenYearRate = 66'667; // 6.6667 %

enum class Period { Daily, Monthly };

struct IndexKind final {
    QStringView code;
    Period period;
    QStringView expressedAs; // IDPERVALOR
    QStringView shortName;
    QStringView name;
    quint64 stream;
};

constexpr std::array kIndexKinds{
    IndexKind{u"001", Period::Daily, u"2", u"USD", u"Dólar comercial - venda", 101},
    IndexKind{u"002", Period::Monthly, u"2", u"IPCA", u"IPCA - número-índice mensal", 102},
    IndexKind{u"003", Period::Daily, u"2", u"IPCA", u"IPCA - número-índice pro rata die", 102},
    IndexKind{u"004", Period::Monthly, u"1", u"IGPM", u"IGP-M - variação mensal (%)", 104},
    IndexKind{u"005", Period::Daily, u"1", u"CDI", u"CDI - taxa diária (%)", 105},
};

QString typeCode(Period period) { return period == Period::Daily ? QStringLiteral("1") : QStringLiteral("2"); }

// ---- Helpers ---------------------------------------------------------------------------------

quint64 streamSeed(quint64 seed, quint64 stream)
{
    SplitMix64 mixer(seed ^ (stream * 0xD1B54A32D192ED03ULL));
    return mixer.next();
}

template <typename Weights> std::size_t pickWeighted(SplitMix64& rng, const Weights& weights)
{
    qint64 total = 0;
    for (const auto w : weights)
        total += w;
    qint64 ticket = static_cast<qint64>(rng.below(static_cast<quint64>(total)));
    std::size_t i = 0;
    for (const auto w : weights) {
        if (ticket < w)
            return i;
        ticket -= w;
        ++i;
    }
    return i - 1;
}

template <typename T> const T& pickOne(SplitMix64& rng, std::span<const T> items)
{
    return items[static_cast<std::size_t>(rng.below(items.size()))];
}

QString randomSerial(SplitMix64& rng)
{
    static constexpr QStringView alphabet = u"0123456789ABCDEFGHJKLMNPRSTUVWXYZ";
    QString serial;
    for (int i = 0; i < 6; ++i)
        serial.append(alphabet[static_cast<qsizetype>(rng.below(alphabet.size()))]);
    return serial;
}

QString randomPlate(SplitMix64& rng) // current national format: ABC1D23
{
    const auto letter = [&rng] { return QChar(u'A' + static_cast<char16_t>(rng.below(26))); };
    const auto digit = [&rng] { return QChar(u'0' + static_cast<char16_t>(rng.below(10))); };
    QString plate;
    plate += letter();
    plate += letter();
    plate += letter();
    plate += digit();
    plate += letter();
    plate += digit();
    plate += digit();
    return plate;
}

// Skewed towards the low end, as real purchases are.
qint64 randomCents(SplitMix64& rng, const GroupKind& kind)
{
    const qint64 low = kind.minReais * 100;
    const qint64 high = kind.maxReais * 100;
    qint64 cents = std::min(rng.between(low, high), rng.between(low, high));
    if (kind.wholeReais)
        cents -= cents % 100;
    return cents;
}

qint64 percentOf(qint64 cents, qint64 percent) // rounded down to whole reais
{
    const qint64 share = cents * percent / 100;
    return share - share % 100;
}

struct Asset final {
    QString code;
    QString name;
    Group group = Mov;
    const Branch* branch = nullptr;
    QStringView costCentre;
    QDate acquired;
    qint64 acquisitionCents = 0;
    qint64 residualCents = 0;
    std::optional<qint64> ownRate;
};

Asset makeAsset(SplitMix64& rng, const Company& company, qint64 index, const DemoOptions& options)
{
    const bool isFixed = index < static_cast<qint64>(kFixedCases.size());
    const Fixed fixed = isFixed ? kFixedCases[static_cast<std::size_t>(index)] : Fixed::None;
    Asset asset;
    asset.group = isFixed ? kFixedGroups[static_cast<std::size_t>(index)]
                        : static_cast<Group>(pickWeighted(rng, company.groupWeights));
    const GroupKind& kind = kGroups[asset.group];

    std::array<int, 8> branchWeights{};
    for (std::size_t i = 0; i < company.branches.size(); ++i)
        branchWeights[i] = company.branches[i].weight;
    // The head office owns the land and the building of the fixed cases.
    asset.branch = (fixed == Fixed::Land || fixed == Fixed::Building)
                       ? &company.branches.front()
                       : &company.branches[pickWeighted(rng, branchWeights)];
    asset.costCentre = pickOne(rng, kind.costCentres);
    asset.acquired = options.acquiredFrom.addDays(
        static_cast<qint64>(rng.below(static_cast<quint64>(options.acquiredFrom.daysTo(options.acquiredTo)) + 1)));
    asset.acquisitionCents = randomCents(rng, kind);

    const std::span<const QStringView> names = asset.group == Maq ? company.machineNames : kind.names;
    QString qualifier;
    switch (kind.qualifier) {
    case Qualifier::Place:
        qualifier = asset.branch->city.toString();
        break;
    case Qualifier::Serial:
        qualifier = QStringLiteral("série ") + randomSerial(rng);
        break;
    case Qualifier::Plate:
        qualifier = QStringLiteral("placa ") + randomPlate(rng);
        break;
    case Qualifier::Room:
        qualifier = QStringLiteral("sala %1").arg(rng.between(1, 40));
        break;
    }
    asset.name = pickOne(rng, names).toString() + QStringLiteral(" - ") + qualifier;

    if (fixed == Fixed::Artwork) {
        // Works of art keep their value: the whole cost is residual, nothing depreciates.
        asset.name = QStringLiteral("Obra de arte - painel da recepção");
        asset.residualCents = asset.acquisitionCents;
    } else if (asset.group == Veic && (fixed == Fixed::VehicleResidual || rng.chance(700))) {
        asset.residualCents = percentOf(asset.acquisitionCents, rng.between(10, 25));
    } else if (asset.group == Maq && rng.chance(150)) {
        asset.residualCents = percentOf(asset.acquisitionCents, rng.between(5, 10));
    }

    if (fixed == Fixed::MachineOwnRate)
        asset.ownRate = kTwoShiftRate;
    else if (fixed == Fixed::InstallationOwnRate)
        asset.ownRate = kFifteenYearRate;
    else if (asset.group == Maq && rng.chance(80))
        asset.ownRate = rng.chance(500) ? kTwoShiftRate : kThreeShiftRate;
    else if (asset.group == Inst && rng.chance(80))
        asset.ownRate = kFifteenYearRate;
    return asset;
}

// ---- SQLite bulk-load settings ----------------------------------------------------------------

// Journal in memory (a fresh file has nothing to restore; rollback still works), no syncing, no
// per-row foreign key checks and a big page cache while loading; the connection's own settings
// are put back afterwards. PRAGMA takes no bound values, so restored values are checked against
// what SQLite can have reported before they go into the statement text.
class SqliteBulkLoad final {
public:
    explicit SqliteBulkLoad(const QSqlDatabase& database) : database_(database)
    {
        journalMode_ = read(QStringLiteral("PRAGMA journal_mode")).toLower();
        synchronous_ = read(QStringLiteral("PRAGMA synchronous")).toLongLong();
        foreignKeys_ = read(QStringLiteral("PRAGMA foreign_keys")).toLongLong();
        cacheSize_ = read(QStringLiteral("PRAGMA cache_size")).toLongLong();
        exec(database_, QStringLiteral("PRAGMA journal_mode = MEMORY"));
        exec(database_, QStringLiteral("PRAGMA synchronous = OFF"));
        exec(database_, QStringLiteral("PRAGMA foreign_keys = OFF"));
        exec(database_, QStringLiteral("PRAGMA cache_size = -262144")); // 256 MiB
    }

    ~SqliteBulkLoad()
    {
        static const QStringList journalModes{QStringLiteral("delete"), QStringLiteral("truncate"),
                                              QStringLiteral("persist"), QStringLiteral("memory"),
                                              QStringLiteral("wal"), QStringLiteral("off")};
        QSqlQuery query(database_);
        // Best effort: a destructor cannot report, and the data is already committed.
        if (journalModes.contains(journalMode_))
            query.exec(QStringLiteral("PRAGMA journal_mode = ") + journalMode_);
        query.exec(QStringLiteral("PRAGMA synchronous = ") + QString::number(synchronous_));
        query.exec(QStringLiteral("PRAGMA foreign_keys = ") + QString::number(foreignKeys_));
        query.exec(QStringLiteral("PRAGMA cache_size = ") + QString::number(cacheSize_));
    }

    SqliteBulkLoad(const SqliteBulkLoad&) = delete;
    SqliteBulkLoad& operator=(const SqliteBulkLoad&) = delete;

private:
    QString read(const QString& pragma)
    {
        QSqlQuery query(database_);
        exec(query, pragma);
        if (!query.next())
            throw DatabaseError(QStringLiteral("no answer to %1").arg(pragma));
        return query.value(0).toString();
    }

    const QSqlDatabase& database_;
    QString journalMode_;
    qint64 synchronous_ = 2;
    qint64 foreignKeys_ = 0;
    qint64 cacheSize_ = -2000;
};

// ---- Loader ----------------------------------------------------------------------------------

class Loader final {
public:
    Loader(const QSqlDatabase& database, const DemoOptions& options) : database_(database), options_(options)
    {
    }

    void loadAll()
    {
        loadCompanies();
        loadIndexes();
        loadGroups();
        loadBranches();
        loadCostCentres();
        loadAssets();
    }

    qint64 count(const QString& table) const { return counts_.value(table); }

private:
    QDate throughFor(const Company& company) const
    {
        if (!options_.postEntries)
            return {};
        if (&company == &kCompanies.front())
            return options_.calculatedThrough;
        return lastDayOfMonth(options_.calculatedThrough.addMonths(-1));
    }

    QSqlQuery prepared(const QString& sql)
    {
        QSqlQuery query(database_);
        prepare(query, sql);
        return query;
    }

    void insert(QSqlQuery& query, const QString& table)
    {
        exec(query);
        ++counts_[table];
    }

    void loadCompanies()
    {
        QSqlQuery query = prepared(QStringLiteral("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, DTCALCDEPREC)"
                                                  " VALUES (:CDEMPRESA, :NMEMPRESA, :DTCALCDEPREC)"));
        for (const Company& company : kCompanies) {
            const QDate through = throughFor(company);
            query.bindValue(QStringLiteral(":CDEMPRESA"), company.code.toString());
            query.bindValue(QStringLiteral(":NMEMPRESA"), company.name.toString());
            query.bindValue(QStringLiteral(":DTCALCDEPREC"),
                            through.isValid() ? QVariant(through) : QVariant(QMetaType::fromType<QDate>()));
            insert(query, QStringLiteral("EMPRESA"));
        }
    }

    void loadGroups()
    {
        QSqlQuery query =
            prepared(QStringLiteral("INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, PCDEPRECANUAL)"
                                    " VALUES (:CDEMPRESA, :CDGRUPOBEM, :NMGRUPOBEM, :PCDEPRECANUAL)"));
        for (const Company& company : kCompanies) {
            query.bindValue(QStringLiteral(":CDEMPRESA"), company.code.toString());
            // Key order, so the clustered table is appended to.
            std::array<const GroupKind*, GroupCount> sorted{};
            for (std::size_t i = 0; i < GroupCount; ++i)
                sorted[i] = &kGroups[i];
            std::sort(sorted.begin(), sorted.end(),
                      [](const GroupKind* a, const GroupKind* b) { return a->code < b->code; });
            for (const GroupKind* kind : sorted) {
                query.bindValue(QStringLiteral(":CDGRUPOBEM"), kind->code.toString());
                query.bindValue(QStringLiteral(":NMGRUPOBEM"), kind->name.toString());
                query.bindValue(QStringLiteral(":PCDEPRECANUAL"), valueFromRate(kind->rate));
                insert(query, QStringLiteral("GRUPOBEM"));
            }
        }
    }

    void loadBranches()
    {
        QSqlQuery query = prepared(QStringLiteral("INSERT INTO FILIAL (CDEMPRESA, CDFILIAL, NMFILIAL)"
                                                  " VALUES (:CDEMPRESA, :CDFILIAL, :NMFILIAL)"));
        for (const Company& company : kCompanies) {
            query.bindValue(QStringLiteral(":CDEMPRESA"), company.code.toString());
            for (const Branch& branch : company.branches) {
                query.bindValue(QStringLiteral(":CDFILIAL"), branch.code.toString());
                query.bindValue(QStringLiteral(":NMFILIAL"), branch.name.toString());
                insert(query, QStringLiteral("FILIAL"));
            }
        }
    }

    void loadCostCentres()
    {
        QSqlQuery query = prepared(QStringLiteral("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST)"
                                                  " VALUES (:CDCENTCUST, :NMCENTCUST)"));
        for (const CostCentre& centre : kCostCentres) {
            query.bindValue(QStringLiteral(":CDCENTCUST"), centre.code.toString());
            query.bindValue(QStringLiteral(":NMCENTCUST"), centre.name.toString());
            insert(query, QStringLiteral("CENTCUST"));
        }
    }

    void loadIndexes()
    {
        QSqlQuery header = prepared(
            QStringLiteral("INSERT INTO INDICE (CDINDICE, CDTPINDICE, IDPERVALOR, SGINDICE, NMINDICE)"
                           " VALUES (:CDINDICE, :CDTPINDICE, :IDPERVALOR, :SGINDICE, :NMINDICE)"));
        QSqlQuery value = prepared(
            QStringLiteral("INSERT INTO MOVINDICE (CDTPINDICE, IDPERVALOR, CDINDICE, DTREFIND, VRINDICE)"
                           " VALUES (:CDTPINDICE, :IDPERVALOR, :CDINDICE, :DTREFIND, :VRINDICE)"));
        const QDate first(options_.acquiredFrom.year(), 1, 1);
        const QDate last(std::max(options_.acquiredTo.year(), options_.calculatedThrough.year()), 12, 31);

        for (const IndexKind& kind : kIndexKinds) {
            header.bindValue(QStringLiteral(":CDINDICE"), kind.code.toString());
            header.bindValue(QStringLiteral(":CDTPINDICE"), typeCode(kind.period));
            header.bindValue(QStringLiteral(":IDPERVALOR"), kind.expressedAs.toString());
            header.bindValue(QStringLiteral(":SGINDICE"), kind.shortName.toString());
            header.bindValue(QStringLiteral(":NMINDICE"), kind.name.toString());
            insert(header, QStringLiteral("INDICE"));

            value.bindValue(QStringLiteral(":CDTPINDICE"), typeCode(kind.period));
            value.bindValue(QStringLiteral(":IDPERVALOR"), kind.expressedAs.toString());
            value.bindValue(QStringLiteral(":CDINDICE"), kind.code.toString());
            const auto store = [&](QDate date, double number) {
                value.bindValue(QStringLiteral(":DTREFIND"), date);
                value.bindValue(QStringLiteral(":VRINDICE"), number);
                insert(value, QStringLiteral("MOVINDICE"));
            };
            SplitMix64 rng(streamSeed(options_.seed, kind.stream));
            if (kind.code == u"001")
                dollar(rng, first, last, store);
            else if (kind.code == u"002" || kind.code == u"003")
                priceIndex(rng, first, last, kind.period, store);
            else if (kind.code == u"004")
                monthlyVariation(rng, first, last, store);
            else
                dailyRate(rng, first, last, store);
        }
    }

    // Values move in integer steps and are divided only when bound, so they are the same
    // wherever this runs.
    static bool isWeekend(QDate day) { return day.dayOfWeek() >= Qt::Saturday; }

    template <typename Store> static void dollar(SplitMix64& rng, QDate first, QDate last, const Store& store)
    {
        qint64 quote = 38'750; // 0.0001 units: 3,8750; weekends repeat Friday's quotation
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            if (!isWeekend(day)) {
                quote = (quote * (1'000'000 + rng.between(-9'000, 9'300)) + 500'000) / 1'000'000;
                quote = std::clamp<qint64>(quote, 30'000, 75'000);
            }
            store(day, static_cast<double>(quote) / 10'000.0);
        }
    }

    // An index number per month, and its daily pro rata die form interpolated within each month.
    template <typename Store>
    static void priceIndex(SplitMix64& rng, QDate first, QDate last, Period period, const Store& store)
    {
        std::vector<qint64> monthly{510'000}; // 0.01 units: 5.100,00 on the first month
        const int months = (last.year() - first.year()) * 12 + last.month() - first.month() + 1;
        for (int m = 0; m < months; ++m) // one beyond the last, for the last month's pro rata
            monthly.push_back((monthly.back() * (10'000 + rng.between(-30, 120)) + 5'000) / 10'000);
        for (int m = 0; m < months; ++m) {
            const QDate month = first.addMonths(m);
            if (period == Period::Monthly) {
                store(month, static_cast<double>(monthly[m]) / 100.0);
                continue;
            }
            const qint64 from = monthly[m] * 100; // 0.0001 units
            const qint64 step = (monthly[m + 1] - monthly[m]) * 100;
            const int days = month.daysInMonth();
            for (int d = 0; d < days; ++d)
                store(month.addDays(d), static_cast<double>(from + step * d / days) / 10'000.0);
        }
    }

    template <typename Store>
    static void monthlyVariation(SplitMix64& rng, QDate first, QDate last, const Store& store)
    {
        for (QDate month = first; month <= last; month = month.addMonths(1))
            store(month, static_cast<double>(rng.between(-150, 250)) / 100.0); // -1,50 % .. 2,50 %
    }

    template <typename Store> static void dailyRate(SplitMix64& rng, QDate first, QDate last, const Store& store)
    {
        qint64 rate = 24'000; // 0.000001 % units: 0,024000 % a day
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            if (!isWeekend(day))
                rate = std::clamp<qint64>(rate + rng.between(-300, 300), 8'000, 52'000);
            store(day, static_cast<double>(rate) / 1'000'000.0);
        }
    }

    void loadAssets()
    {
        QSqlQuery asset = prepared(QStringLiteral(
            "INSERT INTO BEMATIVO (CDEMPRESA, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM, CDFILIAL, CDCENTCUST,"
            " DTAQUISICAO, VRAQUISICAO, VRRESIDUAL, PCDEPRECANUAL)"
            " VALUES (:CDEMPRESA, :CDPATRIBEMATIVO, :NMBEMATIVO, :CDGRUPOBEM, :CDFILIAL, :CDCENTCUST,"
            " :DTAQUISICAO, :VRAQUISICAO, :VRRESIDUAL, :PCDEPRECANUAL)"));
        QSqlQuery entry = prepared(
            QStringLiteral("INSERT INTO MOVDEPRECIACAO (CDEMPRESA, CDPATRIBEMATIVO, DTREFERENCIA, VRDEPRECIACAO)"
                           " VALUES (:CDEMPRESA, :CDPATRIBEMATIVO, :DTREFERENCIA, :VRDEPRECIACAO)"));
        const QVariant noRate(QMetaType::fromType<double>());

        // 60 % of the assets in the first company.
        const qint64 first = (options_.assets * 3 + 2) / 5;
        const std::array<qint64, kCompanies.size()> perCompany{first, options_.assets - first};
        for (std::size_t c = 0; c < kCompanies.size(); ++c) {
            const Company& company = kCompanies[c];
            const QDate through = throughFor(company);
            // Wide enough for the company's last code, so text order is numeric order.
            const qsizetype width = std::max<qsizetype>(6, QString::number(perCompany[c]).size());
            SplitMix64 rng(streamSeed(options_.seed, company.stream));
            asset.bindValue(QStringLiteral(":CDEMPRESA"), company.code.toString());
            entry.bindValue(QStringLiteral(":CDEMPRESA"), company.code.toString());

            for (qint64 i = 0; i < perCompany[c]; ++i) {
                const Asset a = makeAsset(rng, company, i, options_);
                const QString code = QString::number(i + 1).rightJustified(width, u'0');
                const GroupKind& kind = kGroups[a.group];
                asset.bindValue(QStringLiteral(":CDPATRIBEMATIVO"), code);
                asset.bindValue(QStringLiteral(":NMBEMATIVO"), a.name);
                asset.bindValue(QStringLiteral(":CDGRUPOBEM"), kind.code.toString());
                asset.bindValue(QStringLiteral(":CDFILIAL"), a.branch->code.toString());
                asset.bindValue(QStringLiteral(":CDCENTCUST"), a.costCentre.toString());
                asset.bindValue(QStringLiteral(":DTAQUISICAO"), a.acquired);
                asset.bindValue(QStringLiteral(":VRAQUISICAO"), valueFromCents(a.acquisitionCents));
                asset.bindValue(QStringLiteral(":VRRESIDUAL"), valueFromCents(a.residualCents));
                asset.bindValue(QStringLiteral(":PCDEPRECANUAL"), a.ownRate ? valueFromRate(*a.ownRate) : noRate);
                insert(asset, QStringLiteral("BEMATIVO"));

                if (!through.isValid())
                    continue;
                const DepreciationTerms terms{a.acquired, a.acquisitionCents, a.residualCents,
                                              a.ownRate.value_or(kind.rate)};
                entry.bindValue(QStringLiteral(":CDPATRIBEMATIVO"), code);
                for (const DepreciationEntry& e : depreciationSchedule(terms, through)) {
                    entry.bindValue(QStringLiteral(":DTREFERENCIA"), e.date);
                    entry.bindValue(QStringLiteral(":VRDEPRECIACAO"), valueFromCents(e.cents));
                    insert(entry, QStringLiteral("MOVDEPRECIACAO"));
                }
            }
        }
    }

    const QSqlDatabase& database_;
    const DemoOptions& options_;
    QHash<QString, qint64> counts_;
};

void validate(const DemoOptions& options)
{
    if (options.assets < 0)
        throw std::invalid_argument("the number of assets cannot be negative");
    if (!options.calculatedThrough.isValid() || !isLastDayOfMonth(options.calculatedThrough))
        throw std::invalid_argument("the calculated-through date must be the last day of a month");
    if (!options.acquiredFrom.isValid() || !options.acquiredTo.isValid() ||
        options.acquiredFrom > options.acquiredTo)
        throw std::invalid_argument("the acquisition period must be a valid range of dates");
}

} // namespace

qint64 DemoSummary::rowCount(const QString& table) const
{
    for (const auto& [name, rows] : rowCounts) {
        if (name == table)
            return rows;
    }
    return 0;
}

DemoSummary createDemoDatabase(QSqlDatabase& database, const DemoOptions& options)
{
    validate(options);
    std::optional<SqliteBulkLoad> bulk;
    if (engineOf(database) == Engine::Sqlite)
        bulk.emplace(database);

    QElapsedTimer timer;
    timer.start();
    // Tables are committed before they are filled: Firebird cannot insert into a table created
    // by the same, still open, transaction.
    createTables(database);
    Loader loader(database, options);
    {
        Transaction transaction(database);
        loader.loadAll();
        transaction.commit();
    }
    DemoSummary summary;
    summary.loadMilliseconds = timer.restart();
    {
        Transaction transaction(database);
        createIndexes(database);
        transaction.commit();
    }
    summary.indexMilliseconds = timer.elapsed();

    for (const QString& table : tableNames())
        summary.rowCounts.emplace_back(table, loader.count(table));
    return summary;
}

} // namespace db

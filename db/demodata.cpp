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
#include <QSqlError>
#include <QSqlQuery>
#include <QStringView>
#include <QThread>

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
    CostCentre{u"1000", u"Administração"},
    CostCentre{u"1100", u"Financeiro"},
    CostCentre{u"1200", u"Recursos Humanos"},
    CostCentre{u"2000", u"Produção"},
    CostCentre{u"2100", u"Manutenção"},
    CostCentre{u"2200", u"Qualidade"},
    CostCentre{u"3000", u"Comercial"},
    CostCentre{u"3100", u"Logística"},
    CostCentre{u"4000", u"Tecnologia da Informação"},
};

// What an asset is and what it costs, in whole reais. Names stay short enough for " - " plus the
// longest qualifier to fit NMBEMATIVO's 50 characters.
struct Item final {
    QStringView name;
    qint64 minReais;
    qint64 maxReais;
};

constexpr Item kBuildingItems[] = {
    {u"Galpão industrial", 1'200'000, 4'800'000},       {u"Prédio administrativo", 900'000, 3'500'000},
    {u"Depósito de matéria-prima", 500'000, 2'000'000}, {u"Refeitório", 350'000, 900'000},
    {u"Guarita e portaria", 120'000, 350'000},          {u"Centro de distribuição", 1'500'000, 5'000'000},
};
constexpr Item kLandItems[] = {
    {u"Terreno urbano", 250'000, 1'800'000},
    {u"Terreno industrial", 600'000, 3'500'000},
};
constexpr Item kInstallationItems[] = {
    {u"Subestação elétrica", 120'000, 450'000}, {u"Rede de ar comprimido", 25'000, 90'000},
    {u"Combate a incêndio", 30'000, 160'000},   {u"Cabeamento estruturado", 15'000, 80'000},
    {u"Sistema de exaustão", 20'000, 110'000},  {u"Instalação hidráulica", 12'000, 70'000},
    {u"Climatização central", 60'000, 280'000},
};
constexpr Item kIndustrialMachineItems[] = {
    {u"Torno CNC", 180'000, 650'000},
    {u"Centro de usinagem vertical", 350'000, 1'200'000},
    {u"Prensa hidráulica 100 t", 150'000, 420'000},
    {u"Prensa excêntrica 60 t", 90'000, 260'000},
    {u"Fresadora ferramenteira", 60'000, 180'000},
    {u"Guilhotina hidráulica", 80'000, 250'000},
    {u"Dobradeira CNC", 200'000, 600'000},
    {u"Compressor de ar parafuso 40 HP", 45'000, 120'000},
    {u"Ponte rolante 10 t", 120'000, 380'000},
    {u"Máquina de solda MIG", 6'000, 25'000},
    {u"Retificadora plana", 70'000, 220'000},
    {u"Serra fita horizontal", 25'000, 90'000},
    {u"Empilhadeira a gás 2,5 t", 90'000, 180'000},
};
constexpr Item kLogisticsMachineItems[] = {
    {u"Empilhadeira elétrica 2,5 t", 110'000, 220'000},
    {u"Paleteira elétrica", 18'000, 45'000},
    {u"Transpaleteira manual", 1'800, 4'500},
    {u"Esteira transportadora", 35'000, 150'000},
    {u"Plataforma elevatória", 40'000, 120'000},
    {u"Balança rodoviária", 90'000, 260'000},
    {u"Seladora automática", 8'000, 30'000},
    {u"Gerador a diesel 150 kVA", 80'000, 190'000},
    {u"Compressor de ar 20 HP", 18'000, 45'000},
};
constexpr Item kFurnitureItems[] = {
    {u"Mesa de escritório em L", 900, 3'200},
    {u"Cadeira giratória com braços", 450, 2'200},
    {u"Cadeira fixa", 180, 650},
    {u"Armário de aço 2 portas", 700, 1'800},
    {u"Arquivo de aço 4 gavetas", 650, 1'600},
    {u"Estante metálica", 300, 1'200},
    {u"Mesa de reunião 8 lugares", 1'500, 6'000},
    {u"Balcão de atendimento", 2'000, 9'000},
    {u"Bebedouro industrial", 1'200, 3'500},
    {u"Ar-condicionado split 12000 BTU", 2'200, 4'800},
    {u"Geladeira do refeitório", 2'500, 7'000},
    {u"Sofá da recepção", 1'800, 7'500},
};
constexpr Item kVehicleItems[] = {
    {u"Caminhão baú 3/4", 220'000, 380'000},       {u"Caminhão toco carroceria", 300'000, 520'000},
    {u"Automóvel sedã 1.6 flex", 95'000, 150'000}, {u"Automóvel hatch 1.0 flex", 60'000, 95'000},
    {u"Furgão de carga", 130'000, 230'000},        {u"Picape cabine dupla", 180'000, 320'000},
    {u"Motocicleta 160 cc", 12'000, 22'000},       {u"Van de passageiros", 200'000, 330'000},
};
constexpr Item kComputerItems[] = {
    {u"Notebook 14 pol. 16 GB", 3'500, 9'000},
    {u"Desktop 8 GB", 2'500, 5'500},
    {u"Monitor LED 24 pol.", 700, 1'600},
    {u"Servidor rack 2U", 25'000, 90'000},
    {u"Impressora multifuncional laser", 2'500, 12'000},
    {u"Switch gerenciável 48 portas", 4'000, 18'000},
    {u"Nobreak 3 kVA", 2'500, 7'000},
    {u"Coletor de dados portátil", 3'000, 8'000},
    {u"Storage 12 TB", 15'000, 60'000},
    {u"Roteador de borda", 6'000, 35'000},
    {u"Tablet 10 pol.", 1'500, 4'500},
};
// Works of art keep their value: the whole cost is residual, nothing depreciates.
constexpr Item kArtwork{u"Obra de arte - painel da recepção", 8'000, 60'000};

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
    bool wholeReais;
    Qualifier qualifier;
    std::span<const Item> items;
    std::span<const QStringView> costCentres;
};

// The usual annual rates for each kind of asset.
constexpr std::array<GroupKind, GroupCount> kGroups{
    GroupKind{u"EDIF", u"Edificações", 4 * kRateScale, true, Qualifier::Place, kBuildingItems, kBuildingCentres},
    GroupKind{u"INST", u"Instalações", 10 * kRateScale, false, Qualifier::Place, kInstallationItems,
              kInstallationCentres},
    GroupKind{u"MAQ", u"Máquinas e equipamentos", 10 * kRateScale, false, Qualifier::Serial, kIndustrialMachineItems,
              kMachineCentres},
    GroupKind{u"MOV", u"Móveis e utensílios", 10 * kRateScale, false, Qualifier::Room, kFurnitureItems,
              kFurnitureCentres},
    GroupKind{u"VEIC", u"Veículos", 20 * kRateScale, false, Qualifier::Plate, kVehicleItems, kVehicleCentres},
    GroupKind{u"INFO", u"Equipamentos de informática", 20 * kRateScale, false, Qualifier::Serial, kComputerItems,
              kComputerCentres},
    GroupKind{u"TERR", u"Terrenos", 0, true, Qualifier::Place, kLandItems, kLandCentres},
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
    std::span<const Item> machines;           // what MAQ means for this company
    quint64 stream;
};

constexpr std::array kCompanies{
    Company{u"01",
            u"Metalúrgica Serra Azul Ind. e Com. Ltda.",
            kBranches01,
            {2, 7, 24, 28, 8, 30, 1},
            kIndustrialMachineItems,
            1},
    Company{u"02",
            u"Comercial Atlântico Distribuidora S.A.",
            kBranches02,
            {2, 4, 8, 36, 14, 35, 1},
            kLogisticsMachineItems,
            2},
};

// The first assets of every company, so that each demo, however small, holds these cases.
enum class Fixed { None, Land, Building, Artwork, MachineOwnRate, InstallationOwnRate, VehicleResidual };
constexpr std::array kFixedCases{
    Fixed::Land,           Fixed::Building, Fixed::Artwork, Fixed::MachineOwnRate, Fixed::InstallationOwnRate,
    Fixed::VehicleResidual};
constexpr std::array<Group, kFixedCases.size()> kFixedGroups{Terr, Edif, Mov, Maq, Inst, Veic};

// Own rates: machines in two or three shifts (×1.5, ×2) and installations over 15 years.
constexpr qint64 kTwoShiftRate = 15 * kRateScale;
constexpr qint64 kThreeShiftRate = 20 * kRateScale;
constexpr qint64 kFifteenYearRate = 66'667; // 6.6667 %

// Why assets leave the books (MOTIVOBAIXA), with their share of the disposals.
struct DisposalReason final {
    QStringView code;
    QStringView name;
    int weight;
};
enum Reason : std::size_t { Sale, Scrap, Loss, Donation };
constexpr std::array kDisposalReasons{
    DisposalReason{u"1", u"Venda", 45},
    DisposalReason{u"2", u"Sucata", 25},
    DisposalReason{u"3", u"Perda", 15},
    DisposalReason{u"4", u"Doação", 15},
};
// Each year after the one of its acquisition, an asset still in the books is written off with this
// chance (per mille), higher once it is fully depreciated (old computers go to scrap): some 4 % of
// the old assets a year.
constexpr int kDisposalPerMille = 35;
constexpr int kDepreciatedDisposalPerMille = 100;
// A fully depreciated asset is scrapped or given away more often than sold.
constexpr std::array<int, 4> kDepreciatedReasonWeights{30, 50, 5, 15};
constexpr quint64 kDisposalStreamOffset = 1000;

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

QString typeCode(Period period)
{
    return period == Period::Daily ? QStringLiteral("1") : QStringLiteral("2");
}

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

template <typename T> std::size_t pickIndex(SplitMix64& rng, std::span<const T> items)
{
    return static_cast<std::size_t>(rng.below(items.size()));
}

QString randomSerial(SplitMix64& rng)
{
    static constexpr QStringView alphabet = u"0123456789ABCDEFGHJKLMNPRSTUVWXYZ";
    QString serial;
    for (int i = 0; i < 6; ++i)
        serial.append(alphabet[static_cast<qsizetype>(rng.below(alphabet.size()))]);
    return serial;
}

// The current national format: ABC1D23.
QString randomPlate(SplitMix64& rng)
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
qint64 randomCents(SplitMix64& rng, const Item& item, bool wholeReais)
{
    const qint64 low = item.minReais * 100;
    const qint64 high = item.maxReais * 100;
    qint64 cents = std::min(rng.between(low, high), rng.between(low, high));
    if (wholeReais)
        cents -= cents % 100;
    return cents;
}

// A share of an amount, rounded down to whole reais.
qint64 percentOf(qint64 cents, qint64 percent)
{
    const qint64 share = cents * percent / 100;
    return share - share % 100;
}

struct Asset final {
    QString name;
    Group group = Mov;
    std::size_t branch = 0;     // in the company's branches
    std::size_t costCentre = 0; // in the group's cost centres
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
    asset.branch = (fixed == Fixed::Land || fixed == Fixed::Building) ? 0 : pickWeighted(rng, branchWeights);
    asset.costCentre = pickIndex(rng, kind.costCentres);
    asset.acquired = options.acquiredFrom.addDays(
        static_cast<qint64>(rng.below(static_cast<quint64>(options.acquiredFrom.daysTo(options.acquiredTo)) + 1)));
    const std::span<const Item> items = asset.group == Maq ? company.machines : kind.items;
    const Item& item = fixed == Fixed::Artwork ? kArtwork : items[pickIndex(rng, items)];
    asset.acquisitionCents = randomCents(rng, item, kind.wholeReais);

    QString qualifier;
    switch (kind.qualifier) {
    case Qualifier::Place:
        qualifier = company.branches[asset.branch].city.toString();
        break;
    case Qualifier::Serial:
        qualifier = QStringLiteral("série ") + randomSerial(rng);
        break;
    case Qualifier::Plate:
        qualifier = QStringLiteral("placa ") + randomPlate(rng);
        break;
    case Qualifier::Room:
        qualifier = QStringLiteral("sala ") + QString::number(rng.between(1, 40));
        break;
    }
    asset.name =
        fixed == Fixed::Artwork ? item.name.toString() : item.name.toString() + QStringLiteral(" - ") + qualifier;

    if (fixed == Fixed::Artwork) {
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

struct Disposal final {
    QDate date;
    std::size_t reason = Sale;
    qint64 receivedCents = 0;
};

// The asset's write-off, if it has one by `last`: in a year after the one of its acquisition, on
// any day of it up to `last`, more likely once the asset is fully depreciated. A sale fetches about the book value at
// the time, give or take 30 %, plus a little of the cost (so a fully depreciated asset still sells), in whole reais;
// land is only ever sold. The first disposals of a company take the reasons in turn, so that even a small demo has
// each.
std::optional<Disposal> makeDisposal(SplitMix64& rng, const Asset& asset, const DepreciationTerms& terms, QDate last,
                                     std::size_t& madeSoFar)
{
    // The month after the schedule's last (null: never fully depreciated).
    QDate depreciatedFrom;
    const qint64 depreciable = terms.acquisitionCents - terms.residualCents;
    if (const qint64 monthly = monthlyDepreciationCents(depreciable, terms.annualRate); monthly > 0) {
        const qint64 months = (depreciable + monthly - 1) / monthly;
        if (months < 12 * 200)
            depreciatedFrom = QDate(asset.acquired.year(), asset.acquired.month(), 1).addMonths(int(months));
    }
    for (int year = asset.acquired.year() + 1; year <= last.year(); ++year) {
        const QDate from(year, 1, 1);
        const bool depreciated = depreciatedFrom.isValid() && depreciatedFrom <= from;
        if (!rng.chance(depreciated ? kDepreciatedDisposalPerMille : kDisposalPerMille))
            continue;
        const QDate to = std::min(QDate(year, 12, 31), last);
        Disposal disposal;
        disposal.date = from.addDays(static_cast<qint64>(rng.below(static_cast<quint64>(from.daysTo(to)) + 1)));
        std::array<int, kDisposalReasons.size()> weights{};
        for (std::size_t r = 0; r < kDisposalReasons.size(); ++r)
            weights[r] = depreciated ? kDepreciatedReasonWeights[r] : kDisposalReasons[r].weight;
        const std::size_t drawn = pickWeighted(rng, weights);
        if (asset.group == Terr)
            disposal.reason = Sale;
        else
            disposal.reason = madeSoFar < kDisposalReasons.size() ? madeSoFar : drawn;
        ++madeSoFar;
        if (disposal.reason == Sale) {
            DepreciationTerms disposed = terms;
            disposed.disposalDate = disposal.date;
            const qint64 book = bookValueAtDisposalCents(disposed);
            const qint64 cents = book / 100 * rng.between(70, 130) + asset.acquisitionCents / 100 * rng.between(0, 8);
            disposal.receivedCents = std::max<qint64>(cents - cents % 100, 100);
        }
        return disposal;
    }
    return std::nullopt;
}

// ---- Dates -----------------------------------------------------------------------------------

// 'yyyy-MM-dd', the text QSQLITE writes for a bound QDate. Formatted here because at millions of
// rows QDate::toString costs as much as the insert itself. Years 1000..9999 (validated).
QString isoDate(QDate date)
{
    const auto digit = [](int value) { return QChar(static_cast<char16_t>(u'0' + value % 10)); };
    const int year = date.year();
    const std::array<QChar, 10> text{digit(year / 1000),  digit(year / 100), digit(year / 10),
                                     digit(year),         QChar(u'-'),       digit(date.month() / 10),
                                     digit(date.month()), QChar(u'-'),       digit(date.day() / 10),
                                     digit(date.day())};
    return QString(text.data(), static_cast<qsizetype>(text.size()));
}

int monthsBetween(QDate from, QDate to)
{
    return (to.year() - from.year()) * 12 + to.month() - from.month();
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
        threads_ = read(QStringLiteral("PRAGMA threads")).toLongLong();
        exec(database_, QStringLiteral("PRAGMA journal_mode = MEMORY"));
        exec(database_, QStringLiteral("PRAGMA synchronous = OFF"));
        exec(database_, QStringLiteral("PRAGMA foreign_keys = OFF"));
        exec(database_, QStringLiteral("PRAGMA cache_size = -262144")); // 256 MiB
        // Helper threads for the sorts of CREATE INDEX: the secondary indexes of millions of
        // entries take about half as long with four.
        const int helpers = std::clamp(QThread::idealThreadCount() - 1, 0, 4);
        exec(database_, QStringLiteral("PRAGMA threads = ") + QString::number(helpers));
    }

    ~SqliteBulkLoad()
    {
        static const QStringList journalModes{QStringLiteral("delete"),  QStringLiteral("truncate"),
                                              QStringLiteral("persist"), QStringLiteral("memory"),
                                              QStringLiteral("wal"),     QStringLiteral("off")};
        // Best effort: a destructor cannot throw, so a failure is only reported.
        QStringList restore;
        if (journalModes.contains(journalMode_))
            restore.append(QStringLiteral("PRAGMA journal_mode = ") + journalMode_);
        restore.append(QStringLiteral("PRAGMA synchronous = ") + QString::number(synchronous_));
        restore.append(QStringLiteral("PRAGMA foreign_keys = ") + QString::number(foreignKeys_));
        restore.append(QStringLiteral("PRAGMA cache_size = ") + QString::number(cacheSize_));
        restore.append(QStringLiteral("PRAGMA threads = ") + QString::number(threads_));
        QSqlQuery query(database_);
        for (const QString& pragma : restore) {
            if (!query.exec(pragma))
                qWarning("kvddb: cannot restore %s: %s", qPrintable(pragma), qPrintable(query.lastError().text()));
        }
    }

    // A cache that holds a whole index sort makes SQLite sort it in one piece on one thread;
    // with a modest one it sorts pieces on the helper threads and merges them, twice as fast.
    void prepareIndexBuild() { exec(database_, QStringLiteral("PRAGMA cache_size = -16384")); } // 16 MiB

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
    qint64 threads_ = 0;
};

// ---- Batched inserts --------------------------------------------------------------------------

// The rows of one table, sent many to a statement on a server, where every statement costs a
// round trip; on SQLite one prepared single-row statement per row, its fastest way in.
//
// PostgreSQL takes a multi-row VALUES list. Firebird 3 has none: there the rows are a UNION ALL
// of one-row SELECTs, every value cast to its column's type (a bare parameter in a select list
// has no type). Firebird allows 255 streams in a UNION and a parameter message of 64 KB (a
// BEMATIVO row takes about 370 bytes): 100 rows keep well within both.
//
// A child table's batch can follow its parent's: it then sends rows only right after the parent
// has sent its own, so that no row reaches the server before the row it refers to. A parent may
// lead several children.
class BatchInsert final {
public:
    BatchInsert(const QSqlDatabase& database, QStringView table, std::initializer_list<QStringView> columns,
                qint64& counter)
        : database_(database), engine_(engineOf(database)), table_(table.toString()), counter_(counter)
    {
        for (const QStringView column : columns)
            columns_.append(column.toString());
        if (engine_ == Engine::PostgreSql)
            rowsPerStatement_ = 500;
        else if (engine_ == Engine::Firebird)
            rowsPerStatement_ = 100;
        current_.resize(static_cast<std::size_t>(columns_.size()));
        // One placeholder per value of a whole statement: ":COLUMN" for a single row, ":COLUMN_ROW"
        // for many.
        for (qsizetype r = 0; r < rowsPerStatement_; ++r) {
            for (const QString& column : columns_)
                names_.push_back(rowsPerStatement_ == 1 ? u':' + column : QStringLiteral(":%1_%2").arg(column).arg(r));
        }
        full_ = prepared(rowsPerStatement_);
    }
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    // From now on this batch sends its rows only after `parent` has sent its own.
    void follow(BatchInsert& parent)
    {
        parent.followers_.push_back(this);
        led_ = true;
    }

    // The value of `column` in the next row, and in every row after it until set again (so that
    // values shared by many rows are bound once: on SQLite binding is a good part of the cost).
    void set(QStringView column, const QVariant& value)
    {
        const int index = indexOf(column);
        if (rowsPerStatement_ == 1)
            full_.bindValue(names_[static_cast<std::size_t>(index)], value);
        else
            current_[static_cast<std::size_t>(index)] = value;
    }

    // Adds a row of the values set so far.
    void addRow()
    {
        if (rowsPerStatement_ == 1) {
            execute(full_, 1);
            return;
        }
        pending_.insert(pending_.end(), current_.begin(), current_.end());
        if (!led_ && pendingRows() >= rowsPerStatement_)
            sendWholeStatements();
    }

    // Sends every row still held, then lets the follower send all of its own.
    void finish()
    {
        sendWholeStatements();
        if (pendingRows() > 0) {
            QSqlQuery rest = prepared(pendingRows());
            bindAndExecute(rest, pendingRows(), 0);
            pending_.clear();
        }
        for (BatchInsert* follower : followers_)
            follower->finish();
    }

private:
    int indexOf(QStringView column) const
    {
        for (qsizetype i = 0; i < columns_.size(); ++i) {
            if (columns_[i] == column)
                return static_cast<int>(i);
        }
        throw DatabaseError(QStringLiteral("%1 has no column %2 to insert").arg(table_, column));
    }

    qsizetype pendingRows() const { return static_cast<qsizetype>(pending_.size()) / columns_.size(); }

    // As many whole statements as the held rows fill; the rest waits for more rows.
    void sendWholeStatements()
    {
        qsizetype sent = 0;
        while (pendingRows() - sent >= rowsPerStatement_) {
            bindAndExecute(full_, rowsPerStatement_, sent * columns_.size());
            sent += rowsPerStatement_;
        }
        if (sent == 0)
            return;
        pending_.erase(pending_.begin(), pending_.begin() + sent * columns_.size());
        for (BatchInsert* follower : followers_)
            follower->sendWholeStatements();
    }

    void bindAndExecute(QSqlQuery& query, qsizetype rows, qsizetype first)
    {
        const qsizetype values = rows * columns_.size();
        for (qsizetype i = 0; i < values; ++i)
            query.bindValue(names_[static_cast<std::size_t>(i)], pending_[static_cast<std::size_t>(first + i)]);
        execute(query, rows);
    }

    void execute(QSqlQuery& query, qsizetype rows)
    {
        exec(query);
        counter_ += rows;
    }

    // Table and column names are the loader's own constants; only values are bound, by name:
    // Qt binds a named placeholder faster than a positional one, whose key it formats each time.
    QSqlQuery prepared(qsizetype rows) const
    {
        const bool unionOfSelects = engine_ == Engine::Firebird && rows > 1;
        QStringList tuples;
        for (qsizetype r = 0; r < rows; ++r) {
            QStringList values;
            for (qsizetype c = 0; c < columns_.size(); ++c) {
                const QString& name = names_[static_cast<std::size_t>(r * columns_.size() + c)];
                values.append(unionOfSelects
                                  ? QStringLiteral("CAST(%1 AS TYPE OF COLUMN %2.%3)").arg(name, table_, columns_[c])
                                  : name);
            }
            tuples.append(unionOfSelects
                              ? QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(values.join(QStringLiteral(", ")))
                              : u'(' + values.join(QStringLiteral(", ")) + u')');
        }
        const QString sql =
            QStringLiteral("INSERT INTO %1 (%2) %3%4")
                .arg(table_, columns_.join(QStringLiteral(", ")),
                     unionOfSelects ? QString() : QStringLiteral("VALUES "),
                     tuples.join(unionOfSelects ? QStringLiteral(" UNION ALL ") : QStringLiteral(", ")));
        QSqlQuery query(database_);
        prepare(query, sql);
        return query;
    }

    const QSqlDatabase& database_;
    const Engine engine_;
    const QString table_;
    QStringList columns_;
    std::vector<QString> names_;
    qint64& counter_;
    qsizetype rowsPerStatement_ = 1;
    QSqlQuery full_;
    std::vector<QVariant> current_;
    std::vector<QVariant> pending_;
    std::vector<BatchInsert*> followers_;
    bool led_ = false;
};

// ---- Loader ----------------------------------------------------------------------------------

// Row counters, in the order of tableNames().
enum Table : std::size_t {
    Empresa,
    Indice,
    MovIndice,
    GrupoBem,
    Filial,
    CentCust,
    MotivoBaixa,
    BemAtivo,
    MovDepreciacao,
    BaixaBem,
    TableCount
};

// Each table is complete before the next starts, parents first, except the entries, which follow
// their assets batch by batch.
class Loader final {
public:
    Loader(const QSqlDatabase& database, const DemoOptions& options)
        : database_(database), options_(options), sqlite_(engineOf(database) == Engine::Sqlite)
    {
    }

    void loadAll()
    {
        loadCompanies();
        loadIndexes();
        loadGroups();
        loadBranches();
        loadCostCentres();
        loadDisposalReasons();
        loadAssets();
    }

    const std::array<qint64, TableCount>& counts() const { return counts_; }

private:
    QDate throughFor(const Company& company) const
    {
        if (!options_.postEntries)
            return {};
        if (&company == &kCompanies.front())
            return options_.calculatedThrough;
        return lastDayOfMonth(options_.calculatedThrough.addMonths(-1));
    }

    // On SQLite the text the driver would write anyway; other drivers convert QDate themselves.
    QVariant dateValue(QDate date) const { return sqlite_ ? QVariant(isoDate(date)) : QVariant(date); }

    void loadCompanies()
    {
        BatchInsert rows(database_, u"EMPRESA", {u"CDEMPRESA", u"NMEMPRESA", u"DTCALCDEPREC"}, counts_[Empresa]);
        for (const Company& company : kCompanies) {
            const QDate through = throughFor(company);
            rows.set(u"CDEMPRESA", company.code.toString());
            rows.set(u"NMEMPRESA", company.name.toString());
            rows.set(u"DTCALCDEPREC", through.isValid() ? dateValue(through) : QVariant(QMetaType::fromType<QDate>()));
            rows.addRow();
        }
        rows.finish();
    }

    void loadGroups()
    {
        BatchInsert rows(database_, u"GRUPOBEM", {u"CDEMPRESA", u"CDGRUPOBEM", u"NMGRUPOBEM", u"PCDEPRECANUAL"},
                         counts_[GrupoBem]);
        for (const Company& company : kCompanies) {
            rows.set(u"CDEMPRESA", company.code.toString());
            // Key order, so the clustered table is appended to.
            std::array<const GroupKind*, GroupCount> sorted{};
            for (std::size_t i = 0; i < GroupCount; ++i)
                sorted[i] = &kGroups[i];
            std::sort(sorted.begin(), sorted.end(),
                      [](const GroupKind* a, const GroupKind* b) { return a->code < b->code; });
            for (const GroupKind* kind : sorted) {
                rows.set(u"CDGRUPOBEM", kind->code.toString());
                rows.set(u"NMGRUPOBEM", kind->name.toString());
                rows.set(u"PCDEPRECANUAL", valueFromRate(kind->rate));
                rows.addRow();
            }
        }
        rows.finish();
    }

    void loadBranches()
    {
        BatchInsert rows(database_, u"FILIAL", {u"CDEMPRESA", u"CDFILIAL", u"NMFILIAL"}, counts_[Filial]);
        for (const Company& company : kCompanies) {
            rows.set(u"CDEMPRESA", company.code.toString());
            for (const Branch& branch : company.branches) {
                rows.set(u"CDFILIAL", branch.code.toString());
                rows.set(u"NMFILIAL", branch.name.toString());
                rows.addRow();
            }
        }
        rows.finish();
    }

    void loadCostCentres()
    {
        BatchInsert rows(database_, u"CENTCUST", {u"CDCENTCUST", u"NMCENTCUST"}, counts_[CentCust]);
        for (const CostCentre& centre : kCostCentres) {
            rows.set(u"CDCENTCUST", centre.code.toString());
            rows.set(u"NMCENTCUST", centre.name.toString());
            rows.addRow();
        }
        rows.finish();
    }

    void loadDisposalReasons()
    {
        BatchInsert rows(database_, u"MOTIVOBAIXA", {u"CDMOTIVOBAIXA", u"NMMOTIVOBAIXA"}, counts_[MotivoBaixa]);
        for (const DisposalReason& reason : kDisposalReasons) {
            rows.set(u"CDMOTIVOBAIXA", reason.code.toString());
            rows.set(u"NMMOTIVOBAIXA", reason.name.toString());
            rows.addRow();
        }
        rows.finish();
    }

    // All index headers go in before their values, which refer to them.
    void loadIndexes()
    {
        BatchInsert headers(database_, u"INDICE", {u"CDINDICE", u"CDTPINDICE", u"IDPERVALOR", u"SGINDICE", u"NMINDICE"},
                            counts_[Indice]);
        for (const IndexKind& kind : kIndexKinds) {
            headers.set(u"CDINDICE", kind.code.toString());
            headers.set(u"CDTPINDICE", typeCode(kind.period));
            headers.set(u"IDPERVALOR", kind.expressedAs.toString());
            headers.set(u"SGINDICE", kind.shortName.toString());
            headers.set(u"NMINDICE", kind.name.toString());
            headers.addRow();
        }
        headers.finish();

        BatchInsert values(database_, u"MOVINDICE",
                           {u"CDTPINDICE", u"IDPERVALOR", u"CDINDICE", u"DTREFIND", u"VRINDICE"}, counts_[MovIndice]);
        const QDate first(options_.acquiredFrom.year(), 1, 1);
        const QDate last(std::max(options_.acquiredTo.year(), options_.calculatedThrough.year()), 12, 31);
        for (const IndexKind& kind : kIndexKinds) {
            values.set(u"CDTPINDICE", typeCode(kind.period));
            values.set(u"IDPERVALOR", kind.expressedAs.toString());
            values.set(u"CDINDICE", kind.code.toString());
            const auto store = [&](QDate date, double number) {
                values.set(u"DTREFIND", dateValue(date));
                values.set(u"VRINDICE", number);
                values.addRow();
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
        values.finish();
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

    template <typename Store> static void monthlyVariation(SplitMix64& rng, QDate first, QDate last, const Store& store)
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
        BatchInsert assets(database_, u"BEMATIVO",
                           {u"CDEMPRESA", u"CDPATRIBEMATIVO", u"NMBEMATIVO", u"CDGRUPOBEM", u"CDFILIAL", u"CDCENTCUST",
                            u"DTAQUISICAO", u"VRAQUISICAO", u"VRRESIDUAL", u"PCDEPRECANUAL"},
                           counts_[BemAtivo]);
        BatchInsert entries(database_, u"MOVDEPRECIACAO",
                            {u"CDEMPRESA", u"CDPATRIBEMATIVO", u"DTREFERENCIA", u"VRDEPRECIACAO"},
                            counts_[MovDepreciacao]);
        BatchInsert disposals(database_, u"BAIXABEM",
                              {u"CDEMPRESA", u"CDPATRIBEMATIVO", u"DTBAIXA", u"CDMOTIVOBAIXA", u"VRVENDA"},
                              counts_[BaixaBem]);
        entries.follow(assets);
        disposals.follow(assets);
        const QVariant noRate(QMetaType::fromType<double>());
        std::array<QVariant, kDisposalReasons.size()> reasonCodes;
        for (std::size_t r = 0; r < kDisposalReasons.size(); ++r)
            reasonCodes[r] = kDisposalReasons[r].code.toString();

        // Values repeated on every row, converted once: millions of conversions add up.
        std::array<QVariant, GroupCount> groupCodes;
        std::array<std::vector<QVariant>, GroupCount> centreCodes;
        for (std::size_t g = 0; g < GroupCount; ++g) {
            groupCodes[g] = kGroups[g].code.toString();
            for (const QStringView centre : kGroups[g].costCentres)
                centreCodes[g].push_back(centre.toString());
        }
        // Entries fall on month ends from the first acquisition month to the calculated-through.
        const QDate firstMonth(options_.acquiredFrom.year(), options_.acquiredFrom.month(), 1);
        std::vector<QVariant> monthEnds;
        if (options_.postEntries) {
            for (int m = 0; m <= monthsBetween(firstMonth, options_.calculatedThrough); ++m)
                monthEnds.push_back(dateValue(lastDayOfMonth(firstMonth.addMonths(m))));
        }

        // 60 % of the assets in the first company.
        const qint64 first = (options_.assets * 3 + 2) / 5;
        const std::array<qint64, kCompanies.size()> perCompany{first, options_.assets - first};
        for (std::size_t c = 0; c < kCompanies.size(); ++c) {
            const Company& company = kCompanies[c];
            const QDate through = throughFor(company);
            std::vector<QVariant> branchCodes;
            for (const Branch& branch : company.branches)
                branchCodes.push_back(branch.code.toString());
            // Wide enough for the company's last code, so text order is numeric order.
            const qsizetype width = std::max<qsizetype>(6, QString::number(perCompany[c]).size());
            SplitMix64 rng(streamSeed(options_.seed, company.stream));
            // Disposals draw from a stream of their own, so the assets are the same with or without them.
            SplitMix64 disposalRng(streamSeed(options_.seed, company.stream + kDisposalStreamOffset));
            assets.set(u"CDEMPRESA", company.code.toString());
            entries.set(u"CDEMPRESA", company.code.toString());
            disposals.set(u"CDEMPRESA", company.code.toString());
            std::size_t disposalsMade = 0;

            for (qint64 i = 0; i < perCompany[c]; ++i) {
                const Asset a = makeAsset(rng, company, i, options_);
                const QString code = QString::number(i + 1).rightJustified(width, u'0');
                assets.set(u"CDPATRIBEMATIVO", code);
                assets.set(u"NMBEMATIVO", a.name);
                assets.set(u"CDGRUPOBEM", groupCodes[a.group]);
                assets.set(u"CDFILIAL", branchCodes[a.branch]);
                assets.set(u"CDCENTCUST", centreCodes[a.group][a.costCentre]);
                assets.set(u"DTAQUISICAO", dateValue(a.acquired));
                assets.set(u"VRAQUISICAO", valueFromCents(a.acquisitionCents));
                assets.set(u"VRRESIDUAL", valueFromCents(a.residualCents));
                assets.set(u"PCDEPRECANUAL", a.ownRate ? valueFromRate(*a.ownRate) : noRate);
                assets.addRow();

                DepreciationTerms terms{
                    a.acquired, a.acquisitionCents, a.residualCents, a.ownRate.value_or(kGroups[a.group].rate), {}};
                const bool fixedCase = i < static_cast<qint64>(kFixedCases.size());
                if (const std::optional<Disposal> d =
                        fixedCase ? std::nullopt
                                  : makeDisposal(disposalRng, a, terms, options_.calculatedThrough, disposalsMade)) {
                    terms.disposalDate = d->date;
                    disposals.set(u"CDPATRIBEMATIVO", code);
                    disposals.set(u"DTBAIXA", dateValue(d->date));
                    disposals.set(u"CDMOTIVOBAIXA", reasonCodes[d->reason]);
                    disposals.set(u"VRVENDA", valueFromCents(d->receivedCents));
                    disposals.addRow();
                }

                if (!through.isValid())
                    continue;
                entries.set(u"CDPATRIBEMATIVO", code);
                for (const DepreciationEntry& e : depreciationSchedule(terms, through)) {
                    entries.set(u"DTREFERENCIA", monthEnds[monthsBetween(firstMonth, e.date)]);
                    entries.set(u"VRDEPRECIACAO", valueFromCents(e.cents));
                    entries.addRow();
                }
            }
        }
        assets.finish();
    }

    const QSqlDatabase& database_;
    const DemoOptions& options_;
    const bool sqlite_;
    std::array<qint64, TableCount> counts_{};
};

void validate(const DemoOptions& options)
{
    if (options.assets < 0)
        throw std::invalid_argument("the number of assets cannot be negative");
    if (!options.calculatedThrough.isValid() || !isLastDayOfMonth(options.calculatedThrough))
        throw std::invalid_argument("the calculated-through date must be the last day of a month");
    if (!options.acquiredFrom.isValid() || !options.acquiredTo.isValid() || options.acquiredFrom > options.acquiredTo)
        throw std::invalid_argument("the acquisition period must be a valid range of dates");
    if (options.acquiredFrom.year() < 1000 || std::max(options.acquiredTo, options.calculatedThrough).year() > 9999)
        throw std::invalid_argument("dates must fall in the years 1000 to 9999");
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
    if (bulk)
        bulk->prepareIndexBuild();
    {
        Transaction transaction(database);
        createIndexes(database);
        transaction.commit();
    }
    if (engineOf(database) == Engine::PostgreSql) {
        updateStatistics(database); // VACUUM runs outside a transaction
    } else {
        Transaction transaction(database);
        updateStatistics(database);
        transaction.commit();
    }
    summary.indexMilliseconds = timer.elapsed();

    const QStringList tables = tableNames();
    for (std::size_t t = 0; t < TableCount; ++t)
        summary.rowCounts.emplace_back(tables.at(static_cast<qsizetype>(t)), loader.counts()[t]);
    return summary;
}

} // namespace db

// The body of a report run: the rows of its query arranged into detail lines, groups with their
// subtotals and the grand total, with the texts of the page header.
#include "host/report/bodybuilder.h"

#include "db/money.h"
#include "db/sql.h"
#include "host/data/errors.h"
#include "host/data/keylist.h"
#include "host/report/decimal.h"
#include "host/report/linespool.h"
#include "host/vcl/exceptions.h"
#include "host/vcl/regional.h"

#include <QDir>
#include <QHash>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace report {

namespace {

bool cancelled(const RunControl& control)
{
    return control.cancel && control.cancel->load(std::memory_order_relaxed);
}

// "yyyy-MM-dd" at the start of the text, read without the general date parser (a report reads one
// per line); an invalid date for anything else.
QDate isoDate(QStringView text)
{
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return QDate();
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < lengths[p]; ++i) {
            const char16_t c = text[starts[p] + i].unicode();
            if (c < u'0' || c > u'9')
                return QDate();
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    if (text.size() > 10 && text[10] != u' ' && text[10] != u'T')
        return QDate();
    return QDate(parts[0], parts[1], parts[2]);
}

// A value as text inside a caption or a header line.
QString captionText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    if (value.metaType() == QMetaType::fromType<QDate>())
        return vcl::DateToStr(value.toDate());
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return vcl::DateToStr(value.toDateTime().date());
    return value.toString();
}

// The distinct values of one group level, each given an id when it first appears. Ranks put the
// ids in the order of their values: nulls first, then numbers as numbers, then texts.
class LevelKeys final {
public:
    int IdOf(const QVariant& v)
    {
        if (v.isNull() || !v.isValid()) {
            if (nullId_ < 0)
                nullId_ = add(Key{});
            return nullId_;
        }
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double: {
            const double d = v.toDouble();
            const auto it = numbers_.find(d);
            if (it != numbers_.end())
                return it->second;
            const int id = add(Key{Key::Number, d, QString()});
            numbers_.emplace(d, id);
            return id;
        }
        default:
            break;
        }
        const QString text = v.toString();
        const auto it = texts_.constFind(text);
        if (it != texts_.constEnd())
            return it.value();
        const int id = add(Key{Key::Text, 0, text});
        texts_.insert(text, id);
        return id;
    }

    int Count() const { return int(keys_.size()); }

    std::vector<int> Ranks() const
    {
        std::vector<int> order(keys_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [this](int a, int b) {
            const Key& x = keys_[std::size_t(a)];
            const Key& y = keys_[std::size_t(b)];
            if (x.kind != y.kind)
                return x.kind < y.kind;
            if (x.kind == Key::Number)
                return x.number < y.number;
            return x.text.compare(y.text) < 0;
        });
        std::vector<int> rank(keys_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            rank[std::size_t(order[i])] = int(i);
        return rank;
    }

private:
    struct Key {
        enum Kind : char { Null, Number, Text };
        Kind kind = Null;
        double number = 0;
        QString text;
    };
    int add(Key key)
    {
        keys_.push_back(std::move(key));
        return int(keys_.size()) - 1;
    }
    std::vector<Key> keys_;
    QHash<QString, int> texts_;
    std::unordered_map<double, int> numbers_;
    int nullId_ = -1;
};

// Sums of the total columns over the lines of one group (or of the whole report).
struct Sums {
    std::vector<qint64> sum;
    std::vector<qint64> filled; // lines with a value
    qint64 lines = 0;

    explicit Sums(std::size_t columns) : sum(columns, 0), filled(columns, 0) {}
    void clear()
    {
        std::fill(sum.begin(), sum.end(), 0);
        std::fill(filled.begin(), filled.end(), 0);
        lines = 0;
    }
};

// Names that the engine fills itself in the layout's texts: the number of detail lines of a group
// (in its footer) or of the report (in the grand total), and how far depreciation was calculated
// within the period (in the header and footer texts).
const QString kLinesName = QStringLiteral("QTLINHAS");
const QString kCalculatedName = QStringLiteral("DEPRECIACAO_ATE");
constexpr qsizetype kKeysShown = 5; // keys of a list named in the filters before "e mais N"

QString countText(qint64 n)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
}

// A filter as the page header states it: "Todos", or the first keys picked and how many more.
QString filterText(const FilterItem& f, const QMap<QString, QString>& parameters,
                   const std::function<QString(const QString&)>& lookup)
{
    if (f.list.isEmpty())
        return f.label + QStringLiteral(": ") + f.text.Fill(lookup);
    if (parameters.value(f.all) == QLatin1String("T"))
        return f.label + QStringLiteral(": Todos");
    const QStringList keys = data::DecodeKeyList(parameters.value(f.list));
    if (keys.isEmpty())
        return f.label + QStringLiteral(": nenhum");
    QString text = f.label + QStringLiteral(": ") + keys.mid(0, kKeysShown).join(QStringLiteral(", "));
    if (keys.size() > kKeysShown)
        text += QStringLiteral(" e mais %1").arg(countText(keys.size() - kKeysShown));
    return text;
}

// A date of the header query: a date, or SQLite's ISO text.
QDate headerDate(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QDate();
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate();
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().date();
    return isoDate(v.toString());
}

// The rows read, kept until the order of the groups is known: in memory, or, for a run whose lines
// go straight to a file, in a temporary file, so that memory holds only where each row is.
class RowStore final {
public:
    explicit RowStore(bool onDisk) : onDisk_(onDisk) {}

    std::size_t Size() const { return count_; }

    void Add(std::vector<QVariant>&& values)
    {
        ++count_;
        if (!onDisk_) {
            memory_.push_back(std::move(values));
            return;
        }
        if (!file_) {
            file_ = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("kvd-relatorio-XXXXXX")));
            if (!file_->open())
                throw vcl::Exception(QStringLiteral("Não foi possível criar o arquivo temporário do relatório: %1")
                                         .arg(file_->errorString()));
        }
        offsets_.push_back(written_ + out_.size());
        for (const QVariant& v : values)
            AppendValue(out_, v);
        if (out_.size() >= kBlock)
            flush();
    }

    // The values of a row, once.
    std::vector<QVariant> Take(std::size_t row, std::size_t columns)
    {
        if (!onDisk_)
            return std::move(memory_[row]);
        if (!out_.isEmpty())
            flush();
        // The row in one piece: from its place to the next row's, or to the end of the file.
        const qint64 at = offsets_[row];
        const qint64 length = (row + 1 < offsets_.size() ? offsets_[row + 1] : written_) - at;
        row_.resize(qsizetype(length));
        bytes(at, length, row_.data());
        const char* from = row_.constData();
        const char* end = from + row_.size();
        std::vector<QVariant> values;
        values.reserve(columns);
        for (std::size_t c = 0; c < columns; ++c)
            values.push_back(ReadValue(from, end));
        return values;
    }

private:
    static constexpr qsizetype kBlock = 1 << 20; // written a megabyte at a time
    static constexpr qint64 kPage = 1 << 14;     // and read in pieces of 16 KiB

    void flush()
    {
        if (file_->write(out_) != out_.size())
            throw vcl::Exception(QStringLiteral("Não foi possível gravar o arquivo temporário do relatório: %1")
                                     .arg(file_->errorString()));
        written_ += out_.size();
        out_.clear();
    }

    // Bytes of the file, through a window of it that moves where the reading goes.
    void bytes(qint64 at, qint64 size, void* data)
    {
        char* to = static_cast<char*>(data);
        while (size > 0) {
            if (at < windowStart_ || at >= windowStart_ + window_.size()) {
                windowStart_ = at;
                window_.resize(qsizetype(std::max(kPage, size)));
                if (!file_->seek(at))
                    throw vcl::Exception(QStringLiteral("Não foi possível ler o arquivo temporário do relatório."));
                const qint64 got = file_->read(window_.data(), window_.size());
                if (got <= 0)
                    throw vcl::Exception(QStringLiteral("Não foi possível ler o arquivo temporário do relatório."));
                window_.resize(qsizetype(got));
            }
            const qint64 from = at - windowStart_;
            const qint64 n = std::min(size, qint64(window_.size()) - from);
            std::memcpy(to, window_.constData() + from, std::size_t(n));
            to += n;
            at += n;
            size -= n;
        }
    }

    bool onDisk_;
    std::size_t count_ = 0;
    std::vector<std::vector<QVariant>> memory_;
    std::unique_ptr<QTemporaryFile> file_;
    std::vector<qint64> offsets_;
    qint64 written_ = 0;
    QByteArray out_;
    QByteArray window_;
    qint64 windowStart_ = 0;
    QByteArray row_; // the row being read
};

class BodyBuilder final {
public:
    BodyBuilder(const PreparedReport& report, const QSqlRecord& record, const QMap<QString, QVariant>& headerValues,
                ReportBody& body, LineSink* sink)
        : report_(report), body_(body), sink_(sink), rows_(sink != nullptr)
    {
        const ReportLayout& layout = report.definition.layout;
        const QString& title = report.definition.title;
        const auto parameterOr = [&](const QString& name, const auto& otherwise) -> QString {
            const auto p = report.parameterTexts.constFind(name);
            return p != report.parameterTexts.constEnd() ? p.value() : otherwise(name);
        };
        // How far depreciation was calculated, against the period's end.
        QMap<QString, QString> computed;
        if (!layout.calculatedThrough.field.isEmpty()) {
            const CalculatedThrough& ct = layout.calculatedThrough;
            const auto h = headerValues.constFind(ct.field);
            if (h == headerValues.constEnd())
                throw vcl::Exception(QStringLiteral("O relatório '%1' lê a data de cálculo da depreciação em %2, que a "
                                                    "consulta do cabeçalho não devolve.")
                                         .arg(title, ct.field));
            const QDate through = headerDate(h.value());
            const QString endText = report.parameterTexts.value(ct.periodEnd);
            const QDate end = vcl::StrToDate(endText.trimmed());
            if (!end.isValid())
                throw vcl::Exception(QStringLiteral("O relatório '%1' não recebeu uma data em %2 (fim do período).")
                                         .arg(title, ct.periodEnd));
            if (!through.isValid()) {
                body.warnings.append(QStringLiteral("Depreciação não calculada para a empresa: o período vai até %1")
                                         .arg(vcl::DateToStr(end)));
                computed.insert(kCalculatedName, QStringLiteral("(não calculada)"));
            } else if (through < end) {
                body.warnings.append(QStringLiteral("Depreciação calculada até %1: o período vai até %2")
                                         .arg(vcl::DateToStr(through), vcl::DateToStr(end)));
                computed.insert(kCalculatedName, vcl::DateToStr(through));
            } else {
                computed.insert(kCalculatedName, vcl::DateToStr(end));
            }
        }
        const auto headerLookup = [&](const QString& name) {
            return parameterOr(name, [&](const QString& n) {
                const auto c = computed.constFind(n);
                if (c != computed.constEnd())
                    return c.value();
                const auto h = headerValues.constFind(n);
                if (h == headerValues.constEnd())
                    throw vcl::Exception(
                        QStringLiteral("O relatório '%1' usa %%2% num título, mas %2 não é parâmetro do "
                                       "relatório nem coluna da consulta do cabeçalho.")
                            .arg(title, n));
                return captionText(h.value());
            });
        };

        // The columns shown in this run, with where their values are in the record.
        if (layout.columns.empty()) {
            for (int i = 0; i < record.count(); ++i) {
                ReportColumn c;
                c.field = record.fieldName(i);
                c.label = c.field;
                body.columns.push_back(c);
                Source source;
                source.field = i;
                sources_.push_back(std::move(source));
            }
        } else {
            for (const LayoutColumn& lc : layout.columns) {
                if (!lc.when.Holds(report.parameterTexts))
                    continue;
                ReportColumn c;
                c.field = lc.value.IsEmpty() ? lc.field : lc.value.Text();
                c.label = lc.label.IsEmpty() ? c.field : lc.label.Fill(headerLookup);
                c.format = lc.format;
                c.alignment = lc.alignment;
                c.width = lc.width;
                c.total = lc.total;
                c.wrap = lc.wrap;
                body.columns.push_back(c);
                Source source;
                if (!lc.value.IsEmpty()) {
                    source.expression = &lc.value;
                    for (const QString& f : lc.value.Fields())
                        source.operands.push_back(fieldOf(record, f, title));
                } else if (!lc.field.isEmpty()) {
                    source.field = fieldOf(record, lc.field, title);
                }
                sources_.push_back(std::move(source));
            }
        }
        for (const HeaderLine& hl : layout.headerLines)
            if (hl.when.Holds(report.parameterTexts))
                body.headerLines.append(hl.text.Fill(headerLookup));
        for (const FilterItem& fi : layout.filters)
            if (fi.when.Holds(report.parameterTexts))
                body.filters.append(filterText(fi, report.parameterTexts, headerLookup));
        body.companyName = layout.company.Fill(headerLookup);
        body.periodText = layout.period.Fill(headerLookup);
        QStringList footer;
        for (const HeaderLine& fl : layout.footer)
            if (fl.when.Holds(report.parameterTexts))
                footer.append(fl.text.Fill(headerLookup));
        body.footerText = footer.join(QLatin1Char(' '));

        // The keys of the groups, then what their captions name.
        for (const LayoutGroup& g : layout.groups) {
            addKey(record, g.field, title);
            groupField_.push_back(fieldOf(record, g.field, title));
        }
        for (const LayoutGroup& g : layout.groups) {
            for (const QString& name : g.header.Names())
                if (!report.parameterTexts.contains(name))
                    addKey(record, name, title);
            for (const QString& name : g.footer.Names())
                if (!report.parameterTexts.contains(name) && name != kLinesName)
                    addKey(record, name, title);
        }
        // What each level is called, and the field that names its group besides the group's own.
        for (const LayoutGroup& g : layout.groups) {
            const QChar mark(0x1);
            QString label = g.header.Fill([&](const QString&) { return QString(mark); });
            label = label.left(label.indexOf(mark)).trimmed();
            while (label.endsWith(QLatin1Char(':')) || label.endsWith(QLatin1Char('-')))
                label.chop(1);
            body.groupLabels.append(label.trimmed().isEmpty() ? g.field : label.trimmed());
            QString name;
            for (const QString& n : g.header.Names())
                if (n != g.field && !report.parameterTexts.contains(n) && keyPosition_.contains(n)) {
                    name = n;
                    break;
                }
            nameField_.push_back(name);
        }
        for (const TextTemplate* t : {&layout.grandTotal})
            for (const QString& name : t->Names())
                if (!report.parameterTexts.contains(name) && name != kLinesName)
                    throw vcl::Exception(
                        QStringLiteral("O total geral do relatório '%1' usa %2, que não é parâmetro do relatório.")
                            .arg(title, name));
        grand_ = Sums(body.columns.size());
        for (const Source& source : sources_) {
            if (source.field >= 0)
                used_.push_back(source.field);
            used_.insert(used_.end(), source.operands.begin(), source.operands.end());
        }
        used_.insert(used_.end(), groupField_.begin(), groupField_.end());
        used_.insert(used_.end(), keyIndex_.begin(), keyIndex_.end());
        std::sort(used_.begin(), used_.end());
        used_.erase(std::unique(used_.begin(), used_.end()), used_.end());
        record_.resize(std::size_t(record.count()));
        levels_.resize(layout.groups.size());
        seenPaths_.resize(layout.groups.size());
        compactPaths_ = layout.groups.size() <= 3;
    }

    void add(const QSqlQuery& q)
    {
        // Each column used is read once, however many shown values it goes into.
        for (const int i : used_)
            record_[std::size_t(i)] = q.value(i);
        std::vector<QVariant> values;
        values.reserve(sources_.size());
        for (std::size_t c = 0; c < sources_.size(); ++c) {
            const Source& source = sources_[c];
            if (source.expression) {
                operandValues_.clear();
                for (const int k : source.operands)
                    operandValues_.push_back(record_[std::size_t(k)]);
                values.push_back(convert(*source.expression, c));
            } else {
                values.push_back(source.field < 0 ? QVariant() : convert(record_[std::size_t(source.field)], c));
            }
        }
        if (report_.definition.layout.groups.empty()) {
            // Nothing to reorder: the line goes to the body at once and only the totals are kept.
            accumulate(grand_, values);
            if (report_.definition.layout.details) {
                ReportLine line;
                line.values = std::move(values);
                addLine(std::move(line));
            }
            return;
        }
        // The group of each level, and the caption fields of a row that opens a group: with the
        // stable order, the first row read of a group is the one its captions come from.
        const std::size_t levels = report_.definition.layout.groups.size();
        const std::size_t index = rows_.Size();
        std::uint64_t path = 0;
        bool opens = false;
        for (std::size_t l = 0; l < levels; ++l) {
            const int id = levels_[l].IdOf(record_[std::size_t(groupField_[l])]);
            ids_.push_back(id);
            if (id >= (1 << 21))
                compactPaths_ = false; // too many to pack: every row keeps its caption fields
            if (compactPaths_) {
                path = (path << 21) | std::uint64_t(id);
                opens = seenPaths_[l].insert(path).second || opens;
            }
        }
        if (opens || !compactPaths_) {
            std::vector<QVariant> keys;
            keys.reserve(keyIndex_.size());
            for (const int k : keyIndex_)
                keys.push_back(record_[std::size_t(k)]);
            captionKeys_.emplace(index, std::move(keys));
        }
        rows_.Add(std::move(values));
    }

    void finish(const RunControl& control)
    {
        const std::size_t levels = report_.definition.layout.groups.size();
        const std::size_t count = rows_.Size();
        std::vector<std::vector<int>> ranks;
        for (const LevelKeys& k : levels_)
            ranks.push_back(k.Ranks());
        const auto rankOf = [&](std::size_t row, std::size_t level) {
            return ranks[level][std::size_t(ids_[row * levels + level])];
        };
        // The lines in the order of the groups' values, and in the order read within a group.
        std::vector<std::uint32_t> order(count);
        for (std::size_t i = 0; i < count; ++i)
            order[i] = std::uint32_t(i);
        if (levels > 0)
            std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                for (std::size_t l = 0; l < levels; ++l) {
                    const int x = rankOf(a, l), y = rankOf(b, l);
                    if (x != y)
                        return x < y;
                }
                return a < b;
            });
        const std::size_t columns = body_.columns.size();
        std::vector<Sums> sums(levels, Sums(columns));
        std::vector<std::size_t> opening(levels, 0); // the row each open group started with
        if (!sink_)
            body_.lines.reserve(body_.lines.size() + (report_.definition.layout.details ? count : 0) + 64);
        for (std::size_t i = 0; i < count; ++i) {
            // Putting a million rows in order takes a while too: Cancel acts here as well.
            if (i % 4096 == 4095 && cancelled(control))
                throw vcl::EAbort();
            const std::size_t row = order[i];
            std::size_t from = 0;
            if (i > 0) {
                from = levels;
                for (std::size_t l = 0; l < levels; ++l)
                    if (rankOf(row, l) != rankOf(order[i - 1], l)) {
                        from = l;
                        break;
                    }
                for (std::size_t l = levels; l-- > from;)
                    closeGroup(l, sums[l], opening[l]);
            }
            for (std::size_t l = from; l < levels; ++l) {
                opening[l] = row;
                if (!report_.definition.layout.groups[l].header.IsEmpty()) {
                    ReportLine line = captionLine(LineKind::GroupHeader, int(l),
                                                  caption(report_.definition.layout.groups[l].header, row));
                    nameGroup(l, row);
                    addLine(std::move(line));
                }
            }
            std::vector<QVariant> values = rows_.Take(row, columns);
            for (Sums& s : sums)
                accumulate(s, values);
            accumulate(grand_, values);
            if (report_.definition.layout.details) {
                ReportLine line;
                line.values = std::move(values);
                addLine(std::move(line));
            }
        }
        if (count > 0)
            for (std::size_t l = levels; l-- > 0;)
                closeGroup(l, sums[l], opening[l]);
        if (!report_.definition.layout.grandTotal.IsEmpty()) {
            ReportLine line = totalsLine(LineKind::GrandTotal, 0, grand_);
            line.caption = report_.definition.layout.grandTotal.Fill([&](const QString& n) {
                return n == kLinesName && !report_.parameterTexts.contains(n) ? countText(grand_.lines)
                                                                              : report_.parameterTexts.value(n);
            });
            addLine(std::move(line));
        }
        rows_ = RowStore(false);
        captionKeys_.clear();
    }

private:
    static int fieldOf(const QSqlRecord& record, const QString& field, const QString& title)
    {
        const int i = record.indexOf(field);
        if (i < 0)
            throw vcl::Exception(
                QStringLiteral("O relatório '%1' usa o campo %2, que a consulta não devolve.").arg(title, field));
        return i;
    }

    void addKey(const QSqlRecord& record, const QString& field, const QString& title)
    {
        if (keyPosition_.contains(field))
            return;
        keyPosition_.insert(field, int(keyIndex_.size()));
        keyIndex_.push_back(fieldOf(record, field, title));
    }

    QVariant convert(const QVariant& raw, std::size_t column) const
    {
        if (raw.isNull() || !raw.isValid())
            return QVariant();
        const ReportColumn& c = body_.columns[column];
        bool ok = true;
        switch (c.format) {
        case ColumnFormat::Text:
            return raw.metaType() == QMetaType::fromType<QString>() ? raw : QVariant(raw.toString());
        case ColumnFormat::Money: {
            // The query gives reais; the body holds whole cents, so that totals add up exactly.
            // Decimal texts are parsed and integers scaled exactly, doubles rounded once.
            try {
                return qlonglong(db::scaledFromValue(raw, db::kMoneyDecimals).value_or(0));
            } catch (const db::DatabaseError&) {
                // Beyond a qint64 of cents, or a text the exact parser does not read (an exponent):
                // told apart by reading it once more as a number.
                if (const std::optional<Decimal> v = decimalOf(raw, c))
                    return qlonglong(scaledOrRefused(*v, db::kMoneyDecimals, c, raw.toString()));
            }
            break;
        }
        case ColumnFormat::Rate: {
            const double v = raw.toDouble(&ok);
            if (ok && std::isfinite(v))
                return v;
            break;
        }
        case ColumnFormat::Integer: {
            switch (raw.metaType().id()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
                return raw.toLongLong();
            default:
                break;
            }
            // Anything else only when it is a whole number within a qint64: never truncated,
            // never the minimum that a failed conversion gives.
            if (const std::optional<Decimal> v = decimalOf(raw, c)) {
                if (!v->IsInteger())
                    throw notInteger(c, raw.toString());
                return qlonglong(scaledOrRefused(*v, 0, c, raw.toString()));
            }
            break;
        }
        case ColumnFormat::Date: {
            if (raw.metaType() == QMetaType::fromType<QDate>())
                return raw;
            if (raw.metaType() == QMetaType::fromType<QDateTime>())
                return raw.toDateTime().date();
            // SQLite keeps dates as ISO texts, possibly with a time.
            const QDate d = isoDate(raw.metaType() == QMetaType::fromType<QString>()
                                        ? QStringView(*static_cast<const QString*>(raw.constData()))
                                        : QStringView(raw.toString()));
            if (d.isValid())
                return d;
            break;
        }
        }
        throw vcl::Exception(
            QStringLiteral("O campo %1 do relatório '%2' trouxe '%3', que não cabe no formato da coluna.")
                .arg(c.field, report_.definition.title, raw.toString()));
    }

    // A computed value: exact until it is rounded once to the column's format.
    QVariant convert(const ColumnExpression& expression, std::size_t column) const
    {
        const ReportColumn& c = body_.columns[column];
        const auto tooLarge = [&] {
            return vcl::Exception(QStringLiteral("O valor calculado da coluna '%1' do relatório '%2' (%3) passa do "
                                                 "limite de valores do relatório.")
                                      .arg(shownName(c), report_.definition.title, expression.Text()));
        };
        std::optional<Decimal> value;
        try {
            value = expression.Evaluate(operandValues_);
        } catch (const DecimalOverflow&) {
            throw tooLarge();
        }
        if (!value)
            return QVariant();
        switch (c.format) {
        case ColumnFormat::Money:
        case ColumnFormat::Integer: {
            if (c.format == ColumnFormat::Integer && !value->IsInteger())
                throw notInteger(c, value->ToString());
            const std::optional<qint64> scaled =
                value->Scaled(c.format == ColumnFormat::Money ? db::kMoneyDecimals : 0);
            if (!scaled)
                throw tooLarge();
            return qlonglong(*scaled);
        }
        case ColumnFormat::Rate:
            return value->ToDouble();
        case ColumnFormat::Text:
        case ColumnFormat::Date:
            break;
        }
        return convert(QVariant(value->ToString()), column);
    }

    // The column as the report shows it, for messages.
    static QString shownName(const ReportColumn& c) { return c.label.isEmpty() ? c.field : c.label; }

    vcl::Exception valueTooLarge(const ReportColumn& c, const QString& value) const
    {
        return vcl::Exception(
            QStringLiteral(
                "A coluna '%1' do relatório '%2' tem o valor %3, que passa do limite de valores do relatório.")
                .arg(shownName(c), report_.definition.title, value));
    }

    vcl::Exception notInteger(const ReportColumn& c, const QString& value) const
    {
        return vcl::Exception(
            QStringLiteral("A coluna '%1' do relatório '%2' tem o valor %3, que não é um número inteiro.")
                .arg(shownName(c), report_.definition.title, value));
    }

    // A query's value read exactly; nullopt when it is no number.
    std::optional<Decimal> decimalOf(const QVariant& raw, const ReportColumn& c) const
    {
        try {
            return Decimal::FromValue(raw);
        } catch (const DecimalOverflow&) {
            throw valueTooLarge(c, raw.toString());
        }
    }

    qint64 scaledOrRefused(const Decimal& v, int decimals, const ReportColumn& c, const QString& shown) const
    {
        if (const std::optional<qint64> scaled = v.Scaled(decimals))
            return *scaled;
        throw valueTooLarge(c, shown);
    }

    // A group's caption; a footer's (with its sums) may also name the number of its lines.
    QString caption(const TextTemplate& t, std::size_t row, const Sums* sums = nullptr) const
    {
        const std::vector<QVariant>& keys = captionKeys_.at(row);
        return t.Fill([&](const QString& name) {
            const auto p = report_.parameterTexts.constFind(name);
            if (p != report_.parameterTexts.constEnd())
                return p.value();
            if (sums && name == kLinesName)
                return countText(sums->lines);
            return captionText(keys[std::size_t(keyPosition_.value(name))]);
        });
    }

    // The code and name of the group that the row opened, for the line about to be added.
    void nameGroup(std::size_t level, std::size_t row)
    {
        const std::vector<QVariant>& keys = captionKeys_.at(row);
        const LayoutGroup& g = report_.definition.layout.groups[level];
        GroupNaming naming;
        naming.line = lines_;
        naming.code = captionText(keys[std::size_t(keyPosition_.value(g.field))]);
        if (!nameField_[level].isEmpty())
            naming.name = captionText(keys[std::size_t(keyPosition_.value(nameField_[level]))]);
        body_.groupNaming.push_back(std::move(naming));
    }

    // A line of the body: kept in it, or handed to the sink.
    void addLine(ReportLine&& line)
    {
        ++lines_;
        if (sink_)
            sink_->Add(std::move(line));
        else
            body_.lines.push_back(std::move(line));
    }

    ReportLine captionLine(LineKind kind, int level, const QString& text) const
    {
        ReportLine line;
        line.kind = kind;
        line.level = level;
        line.caption = text;
        line.values.resize(body_.columns.size());
        return line;
    }

    void accumulate(Sums& s, const std::vector<QVariant>& values) const
    {
        ++s.lines;
        for (std::size_t c = 0; c < values.size(); ++c) {
            if (!body_.columns[c].total || values[c].isNull())
                continue;
            // Cents or units; a total beyond a qint64 stops the run instead of printing wrapped.
            if (__builtin_add_overflow(s.sum[c], values[c].toLongLong(), &s.sum[c]))
                throw vcl::Exception(
                    QStringLiteral("O total da coluna '%1' do relatório '%2' passa do limite de valores do relatório.")
                        .arg(shownName(body_.columns[c]), report_.definition.title));
            ++s.filled[c];
        }
    }

    ReportLine totalsLine(LineKind kind, int level, const Sums& s) const
    {
        ReportLine line = captionLine(kind, level, QString());
        for (std::size_t c = 0; c < body_.columns.size(); ++c) {
            if (!body_.columns[c].total)
                continue;
            // A column without any value in the group's lines has no sum to show; an empty
            // report shows zeros.
            if (s.lines > 0 && s.filled[c] == 0)
                continue;
            line.values[c] = qlonglong(s.sum[c]);
        }
        return line;
    }

    void closeGroup(std::size_t level, Sums& s, std::size_t openingRow)
    {
        const LayoutGroup& g = report_.definition.layout.groups[level];
        if (!g.footer.IsEmpty()) {
            ReportLine line = totalsLine(LineKind::GroupFooter, int(level), s);
            line.caption = caption(g.footer, openingRow, &s);
            nameGroup(level, openingRow);
            addLine(std::move(line));
        }
        s.clear();
    }

    // Where a shown column's values come from: a column of the record, an expression over some,
    // or nothing.
    struct Source {
        int field = -1;
        const ColumnExpression* expression = nullptr;
        std::vector<int> operands; // record indices of the expression's fields
    };

    const PreparedReport& report_;
    ReportBody& body_;
    std::vector<Source> sources_; // per shown column
    std::vector<QVariant> operandValues_;
    Sums grand_{0};
    std::vector<int> keyIndex_; // per key: its index in the record
    QHash<QString, int> keyPosition_;
    std::vector<int> groupField_;  // per group level: its field's index in the record
    QStringList nameField_;        // per group level: the field that names its groups, or empty
    std::vector<int> used_;        // the record's columns that the report reads
    std::vector<QVariant> record_; // the current row's values of those columns
    std::vector<LevelKeys> levels_;
    LineSink* sink_;
    RowStore rows_;          // per row read: the shown values
    std::size_t lines_ = 0; // lines made so far
    std::vector<int> ids_;                                               // per row read and level: the group's id
    std::unordered_map<std::size_t, std::vector<QVariant>> captionKeys_; // rows that open a group
    std::vector<std::unordered_set<std::uint64_t>> seenPaths_;           // per level: groups seen
    bool compactPaths_ = true;
};

} // namespace

LineSink::~LineSink() = default;

ReportBody BuildReport(const PreparedReport& report, const QSqlDatabase& database, const RunControl& control,
                       LineSink* sink)
{
    const QString& title = report.definition.title;
    ReportBody body;
    body.code = report.definition.code;
    body.title = title;
    body.landscape = report.definition.layout.landscape;
    body.issuedAt = QDateTime::currentDateTime();

    QMap<QString, QVariant> headerValues;
    if (!report.header.sql.isEmpty()) {
        QSqlQuery h = ExecBound(database, report.header, QStringLiteral("o cabeçalho do relatório"), title);
        if (h.next()) {
            const QSqlRecord r = h.record();
            for (int i = 0; i < r.count(); ++i)
                headerValues.insert(r.fieldName(i).toUpper(), h.value(i));
        }
        if (h.lastError().isValid())
            throw data::EDatabaseError(QStringLiteral("ler o cabeçalho do relatório"), title, h.lastError());
    }
    if (cancelled(control))
        throw vcl::EAbort();

    QSqlQuery q = ExecBound(database, report.query, QStringLiteral("o relatório"), title);
    if (q.record().isEmpty())
        throw vcl::Exception(
            QStringLiteral("A consulta do relatório '%1' não devolve nenhuma coluna: não há o que mostrar.")
                .arg(title));
    BodyBuilder builder(report, q.record(), headerValues, body, sink);
    if (sink)
        sink->Begin(body);
    if (control.notice && !body.warnings.isEmpty())
        control.notice(body.warnings.join(QLatin1Char('\n')));
    qint64 rows = 0;
    while (true) {
        if (cancelled(control))
            throw vcl::EAbort();
        if (!q.next())
            break;
        builder.add(q);
        ++rows;
        if (control.progress)
            control.progress(rows);
    }
    if (q.lastError().isValid())
        throw data::EDatabaseError(QStringLiteral("ler o relatório"), title, q.lastError());
    builder.finish(control);
    if (sink)
        sink->End();
    return body;
}

} // namespace report

// The XLSX file output: a workbook of two sheets, written row by row (libxlsxwriter's
// constant-memory mode keeps one row at a time, whatever the report's length).
//
// "Relatório": what the pages' header and footer state (title and code, company, period, filters,
// warnings, how the figures were made, date of issue), one text a row.
// "Dados": a heading row, frozen and with an autofilter, then one row per detail line, subtotal
// and grand total, so that the sheet can be filtered and pivoted: first the code and name of each
// group level's group (on every row), then the report's columns, then "Tipo de linha" ("Detalhe",
// "Subtotal" with the level's label, "Total geral"). Codes and other texts are text cells (so
// "000002" stays "000002"), money a number with two decimals and thousands separators (the format
// code #,##0.00, which a spreadsheet set to Brazilian Portuguese shows as #.##0,00), rates a
// percentage, dates dates, integers whole numbers.
#include "host/report/csv.h"
#include "host/report/output.h"
#include "host/report/outputfile.h"
#include "host/vcl/exceptions.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <xlsxwriter.h>

namespace report {

namespace {

// The permissions the workbook's file takes: those of the file it replaces, or those a new file
// gets (read and write for all, less the process's umask), as the other outputs' files get them
// (QSaveFile); the temporary file beside the target is its owner's only until then.
mode_t targetMode(const QString& file)
{
    struct stat existing {};
    if (::stat(QFile::encodeName(file).constData(), &existing) == 0)
        return existing.st_mode & 07777;
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(value);
                break;
            }
        }
    }
    return 0666 & ~mask;
}

// The workbook being written into a temporary file beside the target, which takes the target's
// place only when the whole workbook was written.
class Workbook final {
public:
    explicit Workbook(const QString& file) : file_(file)
    {
        CheckOutputTarget(file);
        QTemporaryFile placeholder(
            QFileInfo(file).absoluteDir().filePath(QStringLiteral(".%1-XXXXXX")).arg(QFileInfo(file).fileName()));
        placeholder.setAutoRemove(false);
        if (!placeholder.open())
            throw vcl::Exception(OutputFileError(file, placeholder));
        temporary_ = placeholder.fileName();
        placeholder.close();
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        const QByteArray name = QFile::encodeName(temporary_);
        book_ = workbook_new_opt(name.constData(), &options);
        if (!book_) {
            QFile::remove(temporary_);
            throw vcl::Exception(failure(QStringLiteral("a planilha não pôde ser criada")));
        }
    }
    ~Workbook()
    {
        if (book_) {
            // Given up: the library's own temporary files go with it.
            workbook_close(book_);
            QFile::remove(temporary_);
        }
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* Book() const { return book_; }

    lxw_worksheet* AddSheet(const QString& name)
    {
        lxw_worksheet* sheet = workbook_add_worksheet(book_, name.toUtf8().constData());
        if (!sheet)
            throw vcl::Exception(failure(QStringLiteral("a folha '%1' não pôde ser criada").arg(name)));
        return sheet;
    }

    lxw_format* Format(const char* numberFormat, bool bold = false)
    {
        lxw_format* f = workbook_add_format(book_);
        if (numberFormat)
            format_set_num_format(f, numberFormat);
        if (bold)
            format_set_bold(f);
        return f;
    }

    void Check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw vcl::Exception(failure(QString::fromUtf8(lxw_strerror(error))));
    }

    void Commit()
    {
        lxw_workbook* book = std::exchange(book_, nullptr);
        const lxw_error error = workbook_close(book);
        if (error != LXW_NO_ERROR) {
            QFile::remove(temporary_);
            QFile probe(temporary_);
            throw vcl::Exception(error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_CREATING_TMPFILE
                                     ? OutputFileError(file_, probe)
                                     : failure(QString::fromUtf8(lxw_strerror(error))));
        }
        ::chmod(QFile::encodeName(temporary_).constData(), targetMode(file_));
        if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(file_).constData()) != 0) {
            QFile::remove(temporary_);
            QFile target(file_);
            throw vcl::Exception(OutputFileError(file_, target));
        }
    }

private:
    QString failure(const QString& reason) const
    {
        return QStringLiteral("Não foi possível gravar o arquivo '%1': %2. Nada foi gravado.")
            .arg(QDir::toNativeSeparators(file_), reason);
    }

    QString file_;
    QString temporary_;
    lxw_workbook* book_ = nullptr;
};

// The widest a column is made, in characters.
constexpr double kMaxWidth = 60;

class XlsxFileWriter final : public FileWriter {
public:
    XlsxFileWriter(const ReportBody& head, const QString& file)
        : head_(head), book_(file), levels_(int(head.groupLabels.size())), columns_(int(head.columns.size())),
          first_(2 * levels_), kindColumn_(first_ + columns_), codes_(std::size_t(levels_)),
          names_(std::size_t(levels_))
    {
        bold_ = book_.Format(nullptr, true);
        money_ = book_.Format("#,##0.00");
        rate_ = book_.Format("0.00%");
        date_ = book_.Format("dd/mm/yyyy");
        integer_ = book_.Format("0");
        totalText_ = book_.Format(nullptr, true);
        totalMoney_ = book_.Format("#,##0.00", true);

        // The sheet of what the header and footer state.
        lxw_worksheet* about = book_.AddSheet(QStringLiteral("Relatório"));
        book_.Check(worksheet_set_column(about, 0, 0, kMaxWidth * 1.5, nullptr));
        const QStringList preamble = CsvPreamble(head);
        for (qsizetype r = 0; r < preamble.size(); ++r)
            book_.Check(worksheet_write_string(about, lxw_row_t(r), 0, preamble.at(r).toUtf8().constData(),
                                               r == 0 ? bold_ : nullptr));

        // The data: group codes and names, the report's columns, the kind of line.
        data_ = book_.AddSheet(QStringLiteral("Dados"));
        for (int l = 0; l < levels_; ++l) {
            book_.Check(worksheet_set_column(data_, lxw_col_t(2 * l), lxw_col_t(2 * l), 10, nullptr));
            book_.Check(worksheet_set_column(data_, lxw_col_t(2 * l + 1), lxw_col_t(2 * l + 1), 28, nullptr));
        }
        for (int c = 0; c < columns_; ++c)
            book_.Check(worksheet_set_column(data_, lxw_col_t(first_ + c), lxw_col_t(first_ + c),
                                             std::clamp(head.columns[std::size_t(c)].width / 2.0, 8.0, kMaxWidth),
                                             nullptr));
        book_.Check(worksheet_set_column(data_, lxw_col_t(kindColumn_), lxw_col_t(kindColumn_), 18, nullptr));
        for (int l = 0; l < levels_; ++l) {
            const QString& label = head.groupLabels.at(l);
            text(0, 2 * l, QStringLiteral("%1 (código)").arg(label), bold_);
            text(0, 2 * l + 1, label, bold_);
        }
        for (int c = 0; c < columns_; ++c) {
            const ReportColumn& column = head.columns[std::size_t(c)];
            text(0, first_ + c, column.label.isEmpty() ? column.field : column.label, bold_);
        }
        text(0, kindColumn_, QStringLiteral("Tipo de linha"), bold_);
        worksheet_freeze_panes(data_, 1, 0);
    }

    void Add(const ReportLine& line) override
    {
        const std::size_t index = lines_++;
        const std::vector<GroupNaming>& namings = head_.groupNaming;
        while (naming_ < namings.size() && namings[naming_].line < index)
            ++naming_;
        const GroupNaming* named =
            naming_ < namings.size() && namings[naming_].line == index ? &namings[naming_] : nullptr;
        const int level = std::clamp(line.level, 0, std::max(levels_ - 1, 0));
        if (line.kind == LineKind::GroupHeader) {
            // A group starts: its code and name go on every line until it ends.
            if (levels_ > 0) {
                codes_[std::size_t(level)] = named ? named->code : QString();
                names_[std::size_t(level)] = named ? named->name : line.caption;
                for (int l = level + 1; l < levels_; ++l) {
                    codes_[std::size_t(l)].clear();
                    names_[std::size_t(l)].clear();
                }
            }
            return;
        }
        const lxw_row_t row = ++row_;
        const bool footer = line.kind == LineKind::GroupFooter;
        const bool grand = line.kind == LineKind::GrandTotal;
        if (footer && named && levels_ > 0) {
            codes_[std::size_t(level)] = named->code;
            if (!named->name.isEmpty())
                names_[std::size_t(level)] = named->name;
        }
        // A subtotal names the groups down to its own level; the grand total none.
        const int shownLevels = grand ? 0 : footer ? level + 1 : levels_;
        for (int l = 0; l < shownLevels; ++l) {
            text(row, 2 * l, codes_[std::size_t(l)]);
            text(row, 2 * l + 1, names_[std::size_t(l)]);
        }
        const bool total = footer || grand;
        for (int c = 0; c < columns_ && std::size_t(c) < line.values.size(); ++c) {
            const QVariant& v = line.values[std::size_t(c)];
            if (v.isNull() || !v.isValid())
                continue;
            const lxw_col_t col = lxw_col_t(first_ + c);
            switch (head_.columns[std::size_t(c)].format) {
            case ColumnFormat::Money:
                book_.Check(worksheet_write_number(data_, row, col, double(v.toLongLong()) / 100.0,
                                                   total ? totalMoney_ : money_));
                break;
            case ColumnFormat::Rate:
                book_.Check(worksheet_write_number(data_, row, col, v.toDouble() / 100.0, rate_));
                break;
            case ColumnFormat::Integer:
                book_.Check(worksheet_write_number(data_, row, col, double(v.toLongLong()), integer_));
                break;
            case ColumnFormat::Date: {
                const QDate d = v.toDate();
                if (!d.isValid())
                    break;
                lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
                book_.Check(worksheet_write_datetime(data_, row, col, &when, date_));
                break;
            }
            case ColumnFormat::Text:
                text(row, int(col), v.toString(), total ? totalText_ : nullptr);
                break;
            }
        }
        if (footer)
            text(row, kindColumn_,
                 levels_ > 0 ? QStringLiteral("Subtotal %1").arg(head_.groupLabels.at(level))
                             : QStringLiteral("Subtotal"),
                 totalText_);
        else if (grand)
            text(row, kindColumn_, QStringLiteral("Total geral"), totalText_);
        else
            text(row, kindColumn_, QStringLiteral("Detalhe"));
    }

    void Finish() override
    {
        book_.Check(worksheet_autofilter(data_, 0, 0, row_, lxw_col_t(kindColumn_)));
        worksheet_activate(data_);
        book_.Commit();
    }

private:
    void text(lxw_row_t row, int column, const QString& value, lxw_format* format = nullptr)
    {
        if (!value.isEmpty())
            book_.Check(worksheet_write_string(data_, row, lxw_col_t(column), value.toUtf8().constData(), format));
    }

    const ReportBody& head_;
    Workbook book_;
    const int levels_;
    const int columns_;
    const int first_;      // the first of the report's columns
    const int kindColumn_; // "Tipo de linha"
    std::vector<QString> codes_;
    std::vector<QString> names_;
    lxw_worksheet* data_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* money_ = nullptr;
    lxw_format* rate_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_format* integer_ = nullptr;
    lxw_format* totalText_ = nullptr;
    lxw_format* totalMoney_ = nullptr;
    lxw_row_t row_ = 0;
    std::size_t lines_ = 0;  // lines seen
    std::size_t naming_ = 0; // the first naming not behind them
};

class XlsxOutput final : public FileOutput {
public:
    QString Name() const override { return QStringLiteral("XLSX"); }
    QString Suffix() const override { return QStringLiteral("xlsx"); }
    QString Filter() const override { return QStringLiteral("Planilhas XLSX (*.xlsx)"); }

    void Write(const ReportBody& body, const QString& file) const override
    {
        XlsxFileWriter writer(body, file);
        for (const ReportLine& line : body.lines)
            writer.Add(line);
        writer.Finish();
    }
    std::unique_ptr<FileWriter> Open(const ReportBody& head, const QString& file) const override
    {
        return std::make_unique<XlsxFileWriter>(head, file);
    }
};

const XlsxOutput kXlsx;
const FileOutputRegistration kXlsxRegistered(30, kXlsx);

} // namespace

} // namespace report

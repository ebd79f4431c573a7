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
#include <utility>
#include <xlsxwriter.h>

namespace report {

namespace {

// The workbook being written into a temporary file beside the target, which takes the target's
// place only when the whole workbook was written.
class Workbook final {
public:
    explicit Workbook(const QString& file) : file_(file)
    {
        CheckOutputTarget(file);
        QTemporaryFile placeholder(QFileInfo(file).absoluteDir().filePath(QStringLiteral(".%1-XXXXXX"))
                                       .arg(QFileInfo(file).fileName()));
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

class XlsxOutput final : public FileOutput {
public:
    QString Name() const override { return QStringLiteral("XLSX"); }
    QString Suffix() const override { return QStringLiteral("xlsx"); }
    QString Filter() const override { return QStringLiteral("Planilhas XLSX (*.xlsx)"); }

    void Write(const ReportBody& body, const QString& file) const override
    {
        Workbook book(file);
        lxw_format* bold = book.Format(nullptr, true);
        lxw_format* money = book.Format("#,##0.00");
        lxw_format* rate = book.Format("0.00%");
        lxw_format* date = book.Format("dd/mm/yyyy");
        lxw_format* integer = book.Format("0");
        lxw_format* totalText = book.Format(nullptr, true);
        lxw_format* totalMoney = book.Format("#,##0.00", true);

        // The sheet of what the header and footer state.
        lxw_worksheet* about = book.AddSheet(QStringLiteral("Relatório"));
        book.Check(worksheet_set_column(about, 0, 0, kMaxWidth * 1.5, nullptr));
        const QStringList preamble = CsvPreamble(body);
        for (qsizetype r = 0; r < preamble.size(); ++r)
            book.Check(worksheet_write_string(about, lxw_row_t(r), 0, preamble.at(r).toUtf8().constData(),
                                              r == 0 ? bold : nullptr));

        // The data: group codes and names, the report's columns, the kind of line.
        lxw_worksheet* data = book.AddSheet(QStringLiteral("Dados"));
        const int levels = int(body.groupLabels.size());
        const int columns = int(body.columns.size());
        const int first = 2 * levels; // the first of the report's columns
        const int kindColumn = first + columns;
        for (int l = 0; l < levels; ++l) {
            book.Check(worksheet_set_column(data, lxw_col_t(2 * l), lxw_col_t(2 * l), 10, nullptr));
            book.Check(worksheet_set_column(data, lxw_col_t(2 * l + 1), lxw_col_t(2 * l + 1), 28, nullptr));
        }
        for (int c = 0; c < columns; ++c)
            book.Check(worksheet_set_column(data, lxw_col_t(first + c), lxw_col_t(first + c),
                                            std::clamp(body.columns[std::size_t(c)].width / 2.0, 8.0, kMaxWidth),
                                            nullptr));
        book.Check(worksheet_set_column(data, lxw_col_t(kindColumn), lxw_col_t(kindColumn), 18, nullptr));

        const auto text = [&](lxw_row_t row, int column, const QString& value, lxw_format* format = nullptr) {
            if (!value.isEmpty())
                book.Check(worksheet_write_string(data, row, lxw_col_t(column), value.toUtf8().constData(), format));
        };
        for (int l = 0; l < levels; ++l) {
            const QString& label = body.groupLabels.at(l);
            text(0, 2 * l, QStringLiteral("%1 (código)").arg(label), bold);
            text(0, 2 * l + 1, label, bold);
        }
        for (int c = 0; c < columns; ++c) {
            const ReportColumn& column = body.columns[std::size_t(c)];
            text(0, first + c, column.label.isEmpty() ? column.field : column.label, bold);
        }
        text(0, kindColumn, QStringLiteral("Tipo de linha"), bold);
        worksheet_freeze_panes(data, 1, 0);

        std::vector<QString> codes(static_cast<std::size_t>(levels));
        std::vector<QString> names(static_cast<std::size_t>(levels));
        auto naming = body.groupNaming.cbegin();
        lxw_row_t row = 0;
        for (std::size_t i = 0; i < body.lines.size(); ++i) {
            const ReportLine& line = body.lines[i];
            while (naming != body.groupNaming.cend() && naming->line < i)
                ++naming;
            const bool named = naming != body.groupNaming.cend() && naming->line == i;
            const int level = std::clamp(line.level, 0, std::max(levels - 1, 0));
            if (line.kind == LineKind::GroupHeader) {
                // A group starts: its code and name go on every line until it ends.
                if (levels > 0) {
                    codes[std::size_t(level)] = named ? naming->code : QString();
                    names[std::size_t(level)] = named ? naming->name : line.caption;
                    for (int l = level + 1; l < levels; ++l) {
                        codes[std::size_t(l)].clear();
                        names[std::size_t(l)].clear();
                    }
                }
                continue;
            }
            ++row;
            const bool footer = line.kind == LineKind::GroupFooter;
            const bool grand = line.kind == LineKind::GrandTotal;
            if (footer && named && levels > 0) {
                codes[std::size_t(level)] = naming->code;
                if (!naming->name.isEmpty())
                    names[std::size_t(level)] = naming->name;
            }
            // A subtotal names the groups down to its own level; the grand total none.
            const int shownLevels = grand ? 0 : footer ? level + 1 : levels;
            for (int l = 0; l < shownLevels; ++l) {
                text(row, 2 * l, codes[std::size_t(l)]);
                text(row, 2 * l + 1, names[std::size_t(l)]);
            }
            const bool total = footer || grand;
            for (int c = 0; c < columns; ++c) {
                if (std::size_t(c) >= line.values.size())
                    break;
                const QVariant& v = line.values[std::size_t(c)];
                if (v.isNull() || !v.isValid())
                    continue;
                const lxw_col_t col = lxw_col_t(first + c);
                switch (body.columns[std::size_t(c)].format) {
                case ColumnFormat::Money:
                    book.Check(worksheet_write_number(data, row, col, double(v.toLongLong()) / 100.0,
                                                      total ? totalMoney : money));
                    break;
                case ColumnFormat::Rate:
                    book.Check(worksheet_write_number(data, row, col, v.toDouble() / 100.0, rate));
                    break;
                case ColumnFormat::Integer:
                    book.Check(worksheet_write_number(data, row, col, double(v.toLongLong()), integer));
                    break;
                case ColumnFormat::Date: {
                    const QDate d = v.toDate();
                    if (!d.isValid())
                        break;
                    lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
                    book.Check(worksheet_write_datetime(data, row, col, &when, date));
                    break;
                }
                case ColumnFormat::Text:
                    text(row, int(col), v.toString(), total ? totalText : nullptr);
                    break;
                }
            }
            if (footer)
                text(row, kindColumn,
                     levels > 0 ? QStringLiteral("Subtotal %1").arg(body.groupLabels.at(level))
                                : QStringLiteral("Subtotal"),
                     totalText);
            else if (grand)
                text(row, kindColumn, QStringLiteral("Total geral"), totalText);
            else
                text(row, kindColumn, QStringLiteral("Detalhe"));
        }
        book.Check(worksheet_autofilter(data, 0, 0, row, lxw_col_t(kindColumn)));
        worksheet_activate(data);
        book.Commit();
    }
};

const XlsxOutput kXlsx;
const FileOutputRegistration kXlsxRegistered(30, kXlsx);

} // namespace

} // namespace report

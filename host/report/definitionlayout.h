// The layout part of a report definition, read from its JSON: page orientation, header and footer
// texts, columns, groups with subtotals and the grand total. Texts may hold placeholders ("%NAME%")
// that a run fills from its parameters and from the query's columns. The format is described in
// reports/README.md.
#pragma once

#include "host/export.h"
#include "host/report/body.h"
#include "host/report/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace report {

enum class ParamKind { Text, Date, List };

// The SQL of a definition or of its header, written as one text or as an array of lines (each a
// text); an absent or null value is no SQL. Throws vcl::Exception naming `file` and saying whose
// SQL it is (`where`: "do relatório", "do cabeçalho") for anything else.
KVDHOST_EXPORT QString ReadSqlText(const QJsonValue& value, const QString& where, const QString& file);

// A text with placeholders, split once so that filling it per group costs little.
class KVDHOST_EXPORT TextTemplate final {
public:
    TextTemplate() = default;
    explicit TextTemplate(const QString& text);

    // The names between "%" signs, in order ("%%" is a literal "%").
    QStringList Names() const;
    bool IsEmpty() const { return parts_.empty(); }
    // The text with each name replaced by value(name).
    template <class Lookup> QString Fill(const Lookup& value) const
    {
        QString out;
        for (const Part& p : parts_)
            out += p.isName ? value(p.text) : p.text;
        return out;
    }

private:
    struct Part {
        bool isName = false;
        QString text;
    };
    std::vector<Part> parts_;
};

// Arithmetic over the query's columns, for values that a line derives from others: numbers,
// column names, + - * / and parentheses, with the usual precedence, computed exactly in decimal
// (decimal.h). A null operand gives null, as does a division by zero.
class KVDHOST_EXPORT ColumnExpression final {
public:
    ColumnExpression() = default;
    // Throws vcl::Exception saying what is wrong for a text that is not an expression.
    static ColumnExpression Parse(const QString& text);

    bool IsEmpty() const { return rpn_.empty(); }
    const QString& Text() const { return text_; }
    // The column names used (upper case), each once; Evaluate takes their values in this order.
    const QStringList& Fields() const { return fields_; }
    // Nullopt for null (an operand null or not a number, a division by zero); throws
    // DecimalOverflow for a result or an operand beyond what a Decimal holds.
    std::optional<Decimal> Evaluate(const std::vector<QVariant>& fieldValues) const;

private:
    static constexpr int kMaxDepth = 32;   // operands waiting at once
    static constexpr int kMaxNesting = 64; // parentheses and signs inside one another
    enum class Op { Number, Field, Add, Subtract, Multiply, Divide, Negate };
    struct Token {
        Op op = Op::Number;
        Decimal number{};
        int field = -1;
    };
    std::vector<Token> rpn_;
    QStringList fields_;
    QString text_;
};

// Holds when every parameter named has one of the values listed (no entries: always).
struct KVDHOST_EXPORT Condition final {
    QMap<QString, QStringList> anyOf; // by upper-case parameter name
    bool Holds(const QMap<QString, QString>& parameterTexts) const;
};

struct KVDHOST_EXPORT LayoutColumn final {
    QString field;          // upper case; empty with no expression: a column without values (captions)
    ColumnExpression value; // instead of a field: the value computed from other columns
    TextTemplate label;
    ColumnFormat format = ColumnFormat::Text;
    Qt::Alignment alignment = Qt::AlignLeft;
    double width = 20;
    bool total = false;
    bool wrap = false; // a description: may take further lines
    Condition when;
};

struct KVDHOST_EXPORT LayoutGroup final {
    QString field;       // upper case; the lines of a group share this column's value
    TextTemplate header; // empty: no header line
    TextTemplate footer; // empty: no footer line
};

struct KVDHOST_EXPORT HeaderLine final {
    TextTemplate text;
    Condition when;
};

// One filter stated in the page header ("Grupo de bem: MAQ, VEIC"): a text, or a key list with its
// all flag ("Todos" when the flag is "T", else the first keys and how many more).
struct KVDHOST_EXPORT FilterItem final {
    QString label;
    TextTemplate text;
    QString list; // upper-case parameter name of a key list; empty for a text
    QString all;  // upper-case parameter name of the list's all flag
    Condition when;
};

// Where a report learns how far the company's depreciation was calculated: a column of the header
// query and the parameter that ends the report's period.
struct KVDHOST_EXPORT CalculatedThrough final {
    QString field;     // upper case; empty: the report does not check
    QString periodEnd; // upper case
};

struct KVDHOST_EXPORT ReportLayout final {
    bool landscape = true;
    QString headerSql;    // a query whose first row fills the header's placeholders; may be empty
    TextTemplate company; // header: the company
    TextTemplate period;  // header: the period
    std::vector<HeaderLine> headerLines;
    std::vector<FilterItem> filters;
    CalculatedThrough calculatedThrough;
    std::vector<HeaderLine> footer;    // the lines whose condition holds, joined
    bool details = true;               // false: group footers and the grand total only (a summary)
    std::vector<LayoutColumn> columns; // empty: every column of the query, as text
    std::vector<LayoutGroup> groups;   // outermost first
    TextTemplate grandTotal;           // empty: no grand total line

    // Reads the "layout" object; throws vcl::Exception naming `file` for a layout that is not one.
    static ReportLayout Parse(const QJsonObject& layout, const QString& file);
};

} // namespace report

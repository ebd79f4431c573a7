// Reading the layout of a report definition.
#include "host/report/definitionlayout.h"

#include "host/vcl/exceptions.h"

#include <QDir>
#include <QJsonArray>
#include <algorithm>
#include <functional>
#include <utility>

namespace report {

// Turns the layout object of a report definition into a ReportLayout, or throws an exception that
// names the file. ReportLayout::Parse walks the JSON and hands each piece to Reader, whose methods
// return a checked value or fail at the first error. Texts become TextTemplates, split once into
// literal and name parts; computed columns become ColumnExpressions, held as postfix tokens that
// Evaluate later runs over the field values. Field and parameter names are put in upper case on
// the way in, so whoever supplies values later must use upper-case names too.
TextTemplate::TextTemplate(const QString& text)
{
    // Gathers plain text across doubled and lone "%" signs, so that neighbouring pieces form one
    // part. For "10 % de %TAXA%" the parts are the literal "10 % de " and the name TAXA.
    QString literal;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('%')) {
            // The text up to the next "%" at once.
            qsizetype next = text.indexOf(QLatin1Char('%'), i);
            if (next < 0)
                next = n;
            literal += QStringView(text).mid(i, next - i);
            // One short of the "%", because the loop's own ++i then steps onto it.
            i = next - 1;
            continue;
        }
        // Tested before a name is looked for, so "%%" gives one "%" and is not taken for an empty
        // name.
        if (i + 1 < n && text.at(i + 1) == QLatin1Char('%')) {
            literal += c;
            ++i;
            continue;
        }
        // Without a closing "%" the name stays empty, and the sign is then kept as plain text.
        const qsizetype end = text.indexOf(QLatin1Char('%'), i + 1);
        const QString name = end < 0 ? QString() : text.mid(i + 1, end - i - 1);
        // A digit may come first, so "50%10%" is read as the literal "50" and the name 10; a
        // percent sign meant as text there must be doubled.
        const bool isName = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar ch) {
            return ch.isLetterOrNumber() || ch == QLatin1Char('_');
        });
        if (!isName) {
            // A lone "%" (as in "10 %") stays as written.
            literal += c;
            // Only the "%" itself is consumed. The text after it is scanned again, so the sign
            // that ended this failed name can still open a real one.
            continue;
        }
        // The exchange empties the literal for the next run. Empty literals are not stored, so two
        // names side by side give just two parts.
        if (!literal.isEmpty())
            parts_.push_back({false, std::exchange(literal, QString())});
        parts_.push_back({true, name.toUpper()});
        i = end;
    }
    if (!literal.isEmpty())
        parts_.push_back({false, literal});
}

// Names come in upper case and in order of appearance, repeats included: "%a% %A%" gives A twice.
QStringList TextTemplate::Names() const
{
    QStringList out;
    for (const Part& p : parts_)
        if (p.isName)
            out.append(p.text);
    return out;
}

// Compiles the text by recursive descent: expression handles + and -, term handles * and /, factor
// handles the rest, which gives the usual precedence. "a + b * 2" becomes the tokens A, B, 2, *,
// +. The exceptions quote the expression but not the column or file; Reader::column adds those.
ColumnExpression ColumnExpression::Parse(const QString& text)
{
    ColumnExpression e;
    e.text_ = text.trimmed();
    // A reference into the result, so text_ must not change while the parser runs.
    const QString& t = e.text_;
    const qsizetype n = t.size();
    qsizetype i = 0;
    // Throws on every call, and the parser counts on that: factor reads t.at(i) straight after the
    // check for the end, and *v straight after the check for a missing number.
    const auto fail = [&](const QString& what) {
        throw vcl::Exception(QStringLiteral("a expressão \"%1\" %2").arg(t, what));
    };
    const auto skipBlanks = [&] {
        while (i < n && t.at(i).isSpace())
            ++i;
    };
    // Recursive descent straight into reverse Polish notation.
    std::function<void()> expression;
    // Counts open parentheses and pending minus signs together: "-(-(1))" reaches 4.
    int nesting = 0;
    const std::function<void()> factor = [&] {
        skipBlanks();
        if (i >= n)
            fail(QStringLiteral("termina antes do fim"));
        const QChar c = t.at(i);
        // The descent is bounded while it happens: a file may nest without end.
        const auto deeper = [&] {
            // Checked before the recursive call, so text nested too deeply ends in an error
            // message and not in an exhausted call stack. Exactly kMaxNesting levels are still
            // accepted.
            if (++nesting > kMaxNesting)
                fail(QStringLiteral("aninha parênteses e sinais em mais de %1 níveis").arg(kMaxNesting));
        };
        if (c == QLatin1Char('(')) {
            ++i;
            deeper();
            expression();
            --nesting;
            skipBlanks();
            if (i >= n || t.at(i) != QLatin1Char(')'))
                fail(QStringLiteral("tem um parêntese sem fechar"));
            ++i;
        } else if (c == QLatin1Char('-')) {
            ++i;
            deeper();
            // The sign takes a factor, not a whole term, so "-a * b" negates a first: A, Negate,
            // B, *. It also allows "a - -b".
            factor();
            --nesting;
            e.rpn_.push_back({Op::Negate});
        } else if (c.isDigit()) {
            // Takes all digits and points in a row and leaves the judgement to Decimal::Parse, so
            // "1.2.3" is one piece of text. A number must start with a digit; ".5" ends in the
            // unexpected character error.
            qsizetype j = i;
            while (j < n && (t.at(j).isDigit() || t.at(j) == QLatin1Char('.')))
                ++j;
            std::optional<Decimal> v;
            try {
                v = Decimal::Parse(QStringView(t).mid(i, j - i));
            } catch (const DecimalOverflow&) {
                fail(QStringLiteral("tem o número grande demais \"%1\"").arg(t.mid(i, j - i)));
            }
            if (!v)
                fail(QStringLiteral("tem o número mal escrito \"%1\"").arg(t.mid(i, j - i)));
            e.rpn_.push_back({Op::Number, *v});
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = i;
            while (j < n && (t.at(j).isLetterOrNumber() || t.at(j) == QLatin1Char('_')))
                ++j;
            const QString name = t.mid(i, j - i).toUpper();
            // Each field is listed once and the tokens refer to it by position. "a + b + A" lists
            // A and B and reads positions 0, 1 and 0, so Evaluate needs its values in the order of
            // this list.
            qsizetype index = e.fields_.indexOf(name);
            if (index < 0) {
                index = e.fields_.size();
                e.fields_.append(name);
            }
            e.rpn_.push_back({Op::Field, Decimal(), int(index)});
            i = j;
        } else {
            fail(QStringLiteral("tem o caractere inesperado \"%1\"").arg(c));
        }
    };
    // The operator is pushed once its right operand is complete, and the loop groups from the
    // left: "a / b / c" becomes A, B, /, C, /, that is (a / b) / c.
    const auto term = [&] {
        factor();
        while (true) {
            skipBlanks();
            if (i < n && (t.at(i) == QLatin1Char('*') || t.at(i) == QLatin1Char('/'))) {
                const Op op = t.at(i) == QLatin1Char('*') ? Op::Multiply : Op::Divide;
                ++i;
                factor();
                e.rpn_.push_back({op});
            } else {
                return;
            }
        }
    };
    // Factor calls this through the reference it captured, and this reaches factor through term,
    // so it is declared above and assigned here; it must be set before the first call below. Like
    // term, it groups from the left: "a - b - c" is (a - b) - c.
    expression = [&] {
        term();
        while (true) {
            skipBlanks();
            if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
                const Op op = t.at(i) == QLatin1Char('+') ? Op::Add : Op::Subtract;
                ++i;
                term();
                e.rpn_.push_back({op});
            } else {
                return;
            }
        }
    };
    // Checked first, so that an empty text gets its own message and not the one for an expression
    // cut short.
    if (t.isEmpty())
        fail(QStringLiteral("está vazia"));
    expression();
    skipBlanks();
    // The descent stops at the first thing that cannot continue the expression, so "a b" or "a)"
    // arrives here with text left over.
    if (i < n)
        fail(QStringLiteral("tem texto a mais depois de \"%1\"").arg(t.left(i)));
    // Replays how the tokens fill the stack of Evaluate, which has kMaxDepth places and no check
    // of its own. "a + b + c" needs 2 places, "a + (b + c)" needs 3. The nesting limit alone does
    // not bound this, since one level can leave two operands waiting, as in "a + b * (".
    int depth = 0;
    for (const Token& tok : e.rpn_) {
        // An operand adds a value, Negate replaces one, and a binary operator turns two into one.
        depth += tok.op == Op::Number || tok.op == Op::Field ? 1 : (tok.op == Op::Negate ? 0 : -1);
        if (depth > kMaxDepth)
            fail(QStringLiteral("é complicada demais"));
    }
    return e;
}

// Runs the tokens on a small stack. The values must follow the order of the expression's field
// list; too few of them make at() throw. One field without a number, or a division without a
// quotient, makes the whole result null.
std::optional<Decimal> ColumnExpression::Evaluate(const std::vector<QVariant>& fieldValues) const
{
    // Parse has already refused any expression that would need more places, which is why the
    // pushes below are not checked.
    Decimal stack[kMaxDepth];
    int top = 0;
    for (const Token& tok : rpn_) {
        switch (tok.op) {
        case Op::Number:
            stack[top++] = tok.number;
            continue;
        case Op::Field: {
            const std::optional<Decimal> v = Decimal::FromValue(fieldValues.at(std::size_t(tok.field)));
            if (!v) // null, or not a number
                return std::nullopt;
            stack[top++] = *v;
            continue;
        }
        case Op::Negate:
            stack[top - 1] = -stack[top - 1];
            continue;
        case Op::Add:
        case Op::Subtract:
        case Op::Multiply:
        case Op::Divide:
            // Only the binary operators leave the switch this way; operands and Negate have
            // already gone on to the next token.
            break;
        }
        // The right operand was pushed last and comes off first, which matters for - and /. The
        // result then overwrites the left operand in its place.
        const Decimal b = stack[--top];
        Decimal& a = stack[top - 1];
        switch (tok.op) {
        case Op::Add:
            a = a + b;
            break;
        case Op::Subtract:
            a = a - b;
            break;
        case Op::Multiply:
            a = a * b;
            break;
        case Op::Divide: {
            const std::optional<Decimal> quotient = a.DividedBy(b);
            if (!quotient)
                return std::nullopt;
            a = *quotient;
            break;
        }
        default:
            break;
        }
    }
    // A parsed expression leaves exactly one value; one without tokens leaves none and gives null.
    return top == 1 ? std::optional<Decimal>(stack[0]) : std::nullopt;
}

// Every parameter listed must match, each with any one of its values. No parameters means true,
// and an empty list of values can never match. Values are compared with case, and the map's keys
// must be in upper case, as Reader::condition stores them. A parameter missing from the map counts
// as empty text.
bool Condition::Holds(const QMap<QString, QString>& parameterTexts) const
{
    for (auto it = anyOf.begin(); it != anyOf.end(); ++it)
        if (!it.value().contains(parameterTexts.value(it.key())))
            return false;
    return true;
}

namespace {

// Holds nothing but the file's name for messages. The `where` arguments are Portuguese phrases
// with their article, such as "a coluna 2", made to fit into the sentences below.
class Reader final {
public:
    explicit Reader(const QString& file) : shown_(QDir::toNativeSeparators(file)) {}

    [[noreturn]] void fail(const QString& what) const
    {
        // Both texts go into one arg() call, so a "%2" inside the file name is not taken for a
        // placeholder.
        throw vcl::Exception(QStringLiteral("A definição de relatório '%1' está mal formada: %2.").arg(shown_, what));
    }

    // Refusing unknown items makes a misspelt optional key an error; otherwise it would be
    // silently ignored.
    void onlyKeys(const QJsonObject& o, const QString& where, std::initializer_list<const char*> keys) const
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key();
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == QLatin1String(k); }))
                fail(QStringLiteral("%1 tem o item desconhecido \"%2\"").arg(where, key));
        }
    }

    // A missing or null item gives a null string, which column and filter test with isNull().
    // `required` asks only that the item be there: blank text passes, so callers that need content
    // check again after trimming.
    QString text(const QJsonObject& o, const char* key, const QString& where, bool required = false) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            if (required)
                fail(QStringLiteral("%1 não tem \"%2\"").arg(where, QLatin1String(key)));
            return QString();
        }
        if (!v.isString())
            fail(QStringLiteral("em %1, \"%2\" deve ser um texto").arg(where, QLatin1String(key)));
        return v.toString();
    }

    // A true or false item; `prefix` says where it is ("em a coluna 2, ").
    bool flag(const QJsonObject& o, const char* key, const QString& prefix, bool otherwise) const
    {
        // Unlike in text(), an explicit null is an error here; only a missing item takes the
        // default.
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return otherwise;
        if (!v.isBool())
            fail(QStringLiteral("%1\"%2\" deve ser true ou false").arg(prefix, QLatin1String(key)));
        return v.toBool();
    }

    // SQL may be written as one text or as an array of lines; `where` says whose ("do cabeçalho").
    QString sql(const QJsonValue& v, const QString& where) const
    {
        if (v.isUndefined() || v.isNull())
            return QString();
        if (v.isString())
            return v.toString();
        if (!v.isArray())
            fail(QStringLiteral("o SQL %1 deve ser um texto ou uma lista de linhas").arg(where));
        QStringList lines;
        for (const QJsonValue& line : v.toArray()) {
            if (!line.isString())
                fail(QStringLiteral("o SQL %1 tem uma linha que não é texto").arg(where));
            lines.append(line.toString());
        }
        // The line break keeps the words of neighbouring lines apart and ends a "--" comment at
        // its own line.
        return lines.join(QLatin1Char('\n'));
    }

    // A missing "when" gives an empty condition, which always holds. A single text is stored as a
    // list of one value.
    Condition condition(const QJsonValue& v, const QString& where) const
    {
        Condition c;
        if (v.isUndefined() || v.isNull())
            return c;
        if (!v.isObject())
            fail(QStringLiteral("em %1, \"when\" deve ser um objeto de parâmetros e valores").arg(where));
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            QStringList values;
            if (it.value().isString()) {
                values.append(it.value().toString());
            } else if (it.value().isArray()) {
                for (const QJsonValue& one : it.value().toArray()) {
                    if (!one.isString())
                        fail(QStringLiteral("em %1, os valores de \"%2\" devem ser textos").arg(where, it.key()));
                    values.append(one.toString());
                }
            } else {
                fail(QStringLiteral("em %1, o valor de \"%2\" deve ser um texto ou uma lista de textos")
                         .arg(where, it.key()));
            }
            // Two keys that differ only in case become one parameter, and the one visited later
            // replaces the other's values.
            c.anyOf.insert(it.key().toUpper(), values);
        }
        return c;
    }

    // `number` counts from 1 and serves only the messages. A column may have neither "field" nor
    // "value", as long as it is not totalled.
    LayoutColumn column(const QJsonValue& v, int number) const
    {
        const QString where = QStringLiteral("a coluna %1").arg(number);
        if (!v.isObject())
            fail(QStringLiteral("%1 não é um objeto").arg(where));
        const QJsonObject o = v.toObject();
        onlyKeys(o, where, {"field", "value", "label", "format", "align", "width", "total", "wrap", "when"});
        LayoutColumn c;
        c.field = text(o, "field", where).trimmed().toUpper();
        const QString value = text(o, "value", where);
        if (!value.isNull()) {
            if (!c.field.isEmpty())
                fail(QStringLiteral("%1 tem \"field\" e \"value\"; use um dos dois").arg(where));
            // Caught to add the column and the file. For "a +" in column 2 the message ends: em a
            // coluna 2, a expressão "a +" termina antes do fim.
            try {
                c.value = ColumnExpression::Parse(value);
            } catch (const vcl::Exception& e) {
                fail(QStringLiteral("em %1, %2").arg(where, e.Message()));
            }
        }
        c.label = TextTemplate(text(o, "label", where));
        const QString format = text(o, "format", where);
        if (format.isEmpty() || format == QLatin1String("text"))
            c.format = ColumnFormat::Text;
        else if (format == QLatin1String("date"))
            c.format = ColumnFormat::Date;
        else if (format == QLatin1String("money"))
            c.format = ColumnFormat::Money;
        else if (format == QLatin1String("rate"))
            c.format = ColumnFormat::Rate;
        else if (format == QLatin1String("integer"))
            c.format = ColumnFormat::Integer;
        else
            fail(QStringLiteral("%1 tem o formato desconhecido \"%2\"").arg(where, format));
        // Decides only the default alignment; an "align" in the file overrides it.
        const bool numeric =
            c.format == ColumnFormat::Money || c.format == ColumnFormat::Rate || c.format == ColumnFormat::Integer;
        const QString align = text(o, "align", where);
        if (align.isEmpty())
            c.alignment = numeric ? Qt::AlignRight : Qt::AlignLeft;
        else if (align == QLatin1String("left"))
            c.alignment = Qt::AlignLeft;
        else if (align == QLatin1String("right"))
            c.alignment = Qt::AlignRight;
        else if (align == QLatin1String("center"))
            c.alignment = Qt::AlignHCenter;
        else
            fail(QStringLiteral("%1 tem o alinhamento desconhecido \"%2\"").arg(where, align));
        const QJsonValue width = o.value(QLatin1String("width"));
        if (!width.isUndefined()) {
            // Accepts numbers above 0 and up to 1000 inclusive. A missing width keeps the column's
            // default, while null is refused.
            if (!width.isDouble() || !(width.toDouble() > 0) || width.toDouble() > 1000)
                fail(QStringLiteral("%1 tem uma largura que não é um número de milímetros").arg(where));
            c.width = width.toDouble();
        }
        c.total = flag(o, "total", QStringLiteral("em %1, ").arg(where), false);
        c.wrap = flag(o, "wrap", QStringLiteral("em %1, ").arg(where), false);
        if (c.wrap && c.format != ColumnFormat::Text)
            fail(QStringLiteral("%1 quebra linhas, mas só textos quebram").arg(where));
        // Rates are numeric but cannot be totalled, so `numeric` would not do for this test.
        if (c.total && c.format != ColumnFormat::Money && c.format != ColumnFormat::Integer)
            fail(QStringLiteral("%1 soma valores que não são de dinheiro nem inteiros").arg(where));
        if (c.total && c.field.isEmpty() && c.value.IsEmpty())
            fail(QStringLiteral("%1 soma valores, mas não diz de que campo").arg(where));
        c.when = condition(o.value(QLatin1String("when")), where);
        return c;
    }

    // Lines of texts, each a text or {"text", "when"}; `single` also takes one text for them all.
    std::vector<HeaderLine> lines(const QJsonValue& v, const QString& of, bool single = false) const
    {
        // A missing or null value gives no lines. Each line keeps its own condition, and a line
        // written as plain text has the empty one, so it always shows.
        std::vector<HeaderLine> out;
        if (v.isUndefined() || v.isNull())
            return out;
        if (single && v.isString()) {
            out.push_back({TextTemplate(v.toString()), Condition()});
            return out;
        }
        if (!v.isArray())
            fail(QStringLiteral("as linhas %1 devem ser uma lista").arg(of));
        int n = 0;
        for (const QJsonValue& line : v.toArray()) {
            ++n;
            const QString lw = QStringLiteral("a linha %1 %2").arg(n).arg(of);
            HeaderLine hl;
            if (line.isString()) {
                hl.text = TextTemplate(line.toString());
            } else if (line.isObject()) {
                const QJsonObject lo = line.toObject();
                onlyKeys(lo, lw, {"text", "when"});
                hl.text = TextTemplate(text(lo, "text", lw, true));
                hl.when = condition(lo.value(QLatin1String("when")), lw);
            } else {
                fail(QStringLiteral("%1 não é um texto nem um objeto").arg(lw));
            }
            out.push_back(std::move(hl));
        }
        return out;
    }

    FilterItem filter(const QJsonValue& v, int number) const
    {
        const QString where = QStringLiteral("o filtro %1 do cabeçalho").arg(number);
        if (!v.isObject())
            fail(QStringLiteral("%1 não é um objeto").arg(where));
        const QJsonObject o = v.toObject();
        onlyKeys(o, where, {"label", "text", "list", "all", "when"});
        FilterItem f;
        f.label = text(o, "label", where, true);
        f.list = text(o, "list", where).trimmed().toUpper();
        f.all = text(o, "all", where).trimmed().toUpper();
        const QString shown = text(o, "text", where);
        // The two sides are equal when both items are given or when neither is: with both, false
        // == false; with neither, true == true. Just one of them passes.
        if (f.list.isEmpty() == shown.isNull())
            fail(QStringLiteral("%1 precisa de \"text\" ou de \"list\" (um dos dois)").arg(where));
        if (!f.list.isEmpty() && f.all.isEmpty())
            fail(QStringLiteral("%1 tem \"list\" sem \"all\"").arg(where));
        f.text = TextTemplate(shown);
        f.when = condition(o.value(QLatin1String("when")), where);
        return f;
    }

    LayoutGroup group(const QJsonValue& v, int number) const
    {
        const QString where = QStringLiteral("o grupo %1").arg(number);
        if (!v.isObject())
            fail(QStringLiteral("%1 não é um objeto").arg(where));
        const QJsonObject o = v.toObject();
        onlyKeys(o, where, {"field", "header", "footer"});
        LayoutGroup g;
        g.field = text(o, "field", where, true).trimmed().toUpper();
        // The required check above lets blank text through; this catches it after trimming.
        if (g.field.isEmpty())
            fail(QStringLiteral("%1 não diz o campo que o forma").arg(where));
        g.header = TextTemplate(text(o, "header", where));
        g.footer = TextTemplate(text(o, "footer", where));
        return g;
    }

private:
    QString shown_;
};

} // namespace

// Lets other code read SQL by the same rules as the header query, with the same messages.
QString ReadSqlText(const QJsonValue& value, const QString& where, const QString& file)
{
    return Reader(file).sql(value, where);
}

// Reads the pieces in turn and stops at the first error, so a partly read layout is never
// returned. An empty object is valid: landscape, with details and no columns.
ReportLayout ReportLayout::Parse(const QJsonObject& o, const QString& file)
{
    const Reader r(file);
    const QString where = QStringLiteral("o layout");
    r.onlyKeys(o, where, {"orientation", "header", "footer", "details", "columns", "groups", "grandTotal"});
    ReportLayout layout;
    const QString orientation = r.text(o, "orientation", where);
    if (orientation.isEmpty() || orientation == QLatin1String("landscape"))
        layout.landscape = true;
    else if (orientation == QLatin1String("portrait"))
        layout.landscape = false;
    else
        r.fail(QStringLiteral("a orientação \"%1\" não é \"landscape\" nem \"portrait\"").arg(orientation));

    const QJsonValue header = o.value(QLatin1String("header"));
    // A missing header keeps the defaults, but null is refused; the same goes for "filters",
    // "columns" and "groups".
    if (!header.isUndefined()) {
        if (!header.isObject())
            r.fail(QStringLiteral("o cabeçalho não é um objeto"));
        const QJsonObject h = header.toObject();
        const QString hw = QStringLiteral("o cabeçalho");
        r.onlyKeys(h, hw, {"sql", "company", "period", "lines", "filters", "calculatedThrough"});
        layout.headerSql = r.sql(h.value(QLatin1String("sql")), QStringLiteral("do cabeçalho"));
        layout.company = TextTemplate(r.text(h, "company", hw));
        layout.period = TextTemplate(r.text(h, "period", hw));
        layout.headerLines = r.lines(h.value(QLatin1String("lines")), QStringLiteral("do cabeçalho"));
        const QJsonValue filters = h.value(QLatin1String("filters"));
        if (!filters.isUndefined() && !filters.isArray())
            r.fail(QStringLiteral("os filtros do cabeçalho devem ser uma lista"));
        int n = 0;
        // toArray() of a missing value is an empty array, so no filters simply means no turns of
        // the loop.
        for (const QJsonValue& f : filters.toArray())
            layout.filters.push_back(r.filter(f, ++n));
        const QJsonValue calculated = h.value(QLatin1String("calculatedThrough"));
        if (!calculated.isUndefined()) {
            const QString cw = QStringLiteral("\"calculatedThrough\" do cabeçalho");
            if (!calculated.isObject())
                r.fail(QStringLiteral("%1 não é um objeto").arg(cw));
            const QJsonObject c = calculated.toObject();
            r.onlyKeys(c, cw, {"field", "periodEnd"});
            layout.calculatedThrough.field = r.text(c, "field", cw, true).trimmed().toUpper();
            layout.calculatedThrough.periodEnd = r.text(c, "periodEnd", cw, true).trimmed().toUpper();
            if (layout.calculatedThrough.field.isEmpty() || layout.calculatedThrough.periodEnd.isEmpty())
                r.fail(QStringLiteral("%1 precisa de \"field\" e \"periodEnd\"").arg(cw));
            // Relies on the header query having been read above; keep that order.
            if (layout.headerSql.trimmed().isEmpty())
                r.fail(QStringLiteral("%1 lê uma coluna da consulta do cabeçalho, que não existe").arg(cw));
        }
    }
    // The last argument lets the footer be one plain text, taken as a single line; header lines
    // must be a list.
    layout.footer = r.lines(o.value(QLatin1String("footer")), QStringLiteral("do rodapé"), true);
    layout.details = r.flag(o, "details", QString(), true);
    const QJsonValue columns = o.value(QLatin1String("columns"));
    if (!columns.isUndefined() && !columns.isArray())
        r.fail(QStringLiteral("as colunas devem ser uma lista"));
    int n = 0;
    for (const QJsonValue& c : columns.toArray())
        layout.columns.push_back(r.column(c, ++n));
    const QJsonValue groups = o.value(QLatin1String("groups"));
    if (!groups.isUndefined() && !groups.isArray())
        r.fail(QStringLiteral("os grupos devem ser uma lista"));
    // Starts again so that messages number the groups from 1 and do not carry on from the columns.
    n = 0;
    for (const QJsonValue& g : groups.toArray())
        layout.groups.push_back(r.group(g, ++n));
    layout.grandTotal = TextTemplate(r.text(o, "grandTotal", where));
    // Comes last because it needs the details flag, the groups and the grand total. Without any of
    // them the report would have nothing to sum up.
    if (!layout.details && layout.groups.empty() && layout.grandTotal.IsEmpty())
        r.fail(QStringLiteral("um resumo (\"details\": false) precisa de grupos ou do total geral"));
    return layout;
}

} // namespace report

// The date edit: its entry layout and mask, the cursor keys that the mask does not handle well,
// the colour of a valid date, the date check and the calendar.
#include "host/comp/dateedit.h"

#include "host/comp/calendar.h"
#include "host/comp/glyphs.h"
#include "host/comp/messages.h"
#include "host/vcl/dispatch.h"
#include "host/vcl/presenter.h"
#include "host/vcl/regional.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>

namespace comp {

namespace {

constexpr QChar kBlank = QLatin1Char('_');

// The entry is numeric and the mask takes ASCII digits only, whatever digits the locale writes.
QLocale entryLocale()
{
    return QLocale::c();
}

struct Token {
    QChar kind; // 'd', 'M', 'y', 'w' (a weekday name) or 0 (literal text)
    QString literal;
};

// Splits a QLocale date format into its fields and literal texts ('quoted' text included).
QList<Token> tokenize(const QString& format)
{
    QList<Token> tokens;
    auto literal = [&](const QString& text) {
        if (text.isEmpty())
            return;
        if (!tokens.isEmpty() && tokens.last().kind.isNull())
            tokens.last().literal += text;
        else
            tokens.append({QChar(), text});
    };
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < n && format.at(i + 1) == QLatin1Char('\'')) {
                literal(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString text;
            for (++i; i < n; ++i) {
                if (format.at(i) != QLatin1Char('\'')) {
                    text += format.at(i);
                } else if (i + 1 < n && format.at(i + 1) == QLatin1Char('\'')) {
                    text += QLatin1Char('\'');
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            literal(text);
        } else if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            qsizetype run = 1;
            while (i + run < n && format.at(i + run) == c)
                ++run;
            tokens.append({c == QLatin1Char('d') && run >= 3 ? QLatin1Char('w') : c, QString()});
            i += run;
        } else {
            literal(QString(c));
            ++i;
        }
    }
    // A weekday name cannot be typed: it goes, with the text that separates it from the date.
    for (qsizetype i = 0; i < tokens.size();) {
        if (tokens.at(i).kind != QLatin1Char('w')) {
            ++i;
            continue;
        }
        if (i + 1 < tokens.size() && tokens.at(i + 1).kind.isNull())
            tokens.remove(i + 1);
        else if (i > 0 && tokens.at(i - 1).kind.isNull())
            tokens.remove(--i);
        tokens.remove(i);
    }
    return tokens;
}

// Literal text as a date format writes it: letters quoted, a quote as two quotes.
QString quotedForFormat(const QString& text)
{
    QString out;
    bool open = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('\'')) {
            if (open)
                out += QLatin1Char('\'');
            open = false;
            out += QStringLiteral("''");
            continue;
        }
        if (c.isLetter() && !open) {
            out += QLatin1Char('\'');
            open = true;
        }
        out += c;
    }
    if (open)
        out += QLatin1Char('\'');
    return out;
}

// The line edit inside the date edit: the calendar keys, End and a click that land where typing
// can go on, and a separator typed after a single digit that completes the day or the month.
class TDateLine final : public QLineEdit {
public:
    explicit TDateLine(TDateEditPlus* owner) : QLineEdit(owner), owner_(owner) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if ((event->key() == Qt::Key_Down && mods == Qt::AltModifier) ||
            (event->key() == Qt::Key_F4 && mods == Qt::NoModifier)) {
            event->accept();
            vcl::Dispatch([this] { owner_->OpenCalendar(); });
            return;
        }
        if (event->key() == Qt::Key_End && mods == Qt::NoModifier) {
            event->accept();
            deselect();
            setCursorPosition(endOfEntry());
            return;
        }
        if (event->text().size() == 1 && !event->text().at(0).isDigit() && !(mods & ~Qt::ShiftModifier) &&
            completePart(event->text().at(0))) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        QLineEdit::mousePressEvent(event);
        // Past the first blank nothing can be typed: the cursor goes to that blank (the start
        // of an empty edit).
        if (event->button() != Qt::LeftButton || (event->modifiers() & Qt::ShiftModifier) || hasSelectedText())
            return;
        const int blank = firstBlank();
        if (blank >= 0 && cursorPosition() > blank)
            setCursorPosition(blank);
    }

private:
    const TDateEntryLayout& layout() const { return owner_->EntryLayout(); }

    int firstBlank() const
    {
        const QString shown = displayText();
        for (const auto& part : layout().parts)
            for (int i = part.start; i < part.start + part.length; ++i)
                if (i >= shown.size() || shown.at(i) == kBlank)
                    return i;
        return -1;
    }

    // Just after the last digit typed; the start when there is none.
    int endOfEntry() const
    {
        const QString shown = displayText();
        int end = 0;
        for (const auto& part : layout().parts)
            for (int i = part.start; i < part.start + part.length && i < shown.size(); ++i)
                if (shown.at(i).isDigit())
                    end = std::max(end, i + 1);
        return end;
    }

    // "5/" in a month or day part becomes "05/", the cursor after the separator.
    bool completePart(QChar typed)
    {
        if (hasSelectedText())
            return false;
        const int cursor = cursorPosition();
        const QString shown = displayText();
        const auto& parts = layout().parts;
        for (int p = 0; p < parts.size(); ++p) {
            const auto& part = parts.at(p);
            if (part.kind == QLatin1Char('y') || cursor <= part.start || cursor >= part.start + part.length)
                continue;
            const QString after = layout().LiteralAfter(p);
            if (after.isEmpty() || after.at(0) != typed)
                return false;
            const QString digits = shown.mid(part.start, cursor - part.start);
            const QString rest = shown.mid(cursor, part.start + part.length - cursor);
            const bool onlyDigits = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); });
            if (!onlyDigits || rest.count(kBlank) != rest.size())
                return false;
            setSelection(part.start, cursor - part.start);
            insert(digits.rightJustified(part.length, QLatin1Char('0')));
            setCursorPosition(part.start + part.length + int(after.size()));
            return true;
        }
        return false;
    }

    TDateEditPlus* owner_;
};

} // namespace

namespace {
TDateEntryLayout buildLayout(const QString& format)
{
    const QList<Token> tokens = tokenize(format);
    TDateEntryLayout out;
    QString seen;
    for (const Token& t : tokens) {
        if (t.kind.isNull()) {
            out.format += quotedForFormat(t.literal);
            out.looseFormat += quotedForFormat(t.literal);
            for (const QChar c : t.literal)
                out.mask += QLatin1Char('\\') + c;
            out.text += t.literal;
            continue;
        }
        const int length = t.kind == QLatin1Char('y') ? 4 : 2;
        out.format += QString(length, t.kind);
        out.looseFormat += t.kind == QLatin1Char('y') ? QStringLiteral("yyyy") : QString(t.kind);
        out.mask += QString(length, QLatin1Char('0'));
        out.parts.append({t.kind, int(out.text.size()), length});
        out.text += QString(length, kBlank);
        seen += t.kind;
    }
    // A format without exactly one day, month and year cannot be typed: the Brazilian one stands in.
    const bool complete = seen.size() == 3 && seen.contains(QLatin1Char('d')) && seen.contains(QLatin1Char('M')) &&
                          seen.contains(QLatin1Char('y'));
    if (!complete)
        return buildLayout(QStringLiteral("dd/MM/yyyy"));
    out.mask += QStringLiteral(";_");
    return out;
}
} // namespace

TDateEntryLayout TDateEntryLayout::ForFormat(const QString& format)
{
    // The date edits of a screen ask for the same format, one after the other.
    static QString lastFormat;
    static TDateEntryLayout last;
    if (!lastFormat.isNull() && format == lastFormat)
        return last;
    last = buildLayout(format);
    lastFormat = format;
    return last;
}

QString TDateEntryLayout::LiteralAfter(int partIndex) const
{
    if (partIndex < 0 || partIndex >= parts.size())
        return {};
    const int from = parts.at(partIndex).start + parts.at(partIndex).length;
    const int to = partIndex + 1 < parts.size() ? parts.at(partIndex + 1).start : int(text.size());
    return text.mid(from, to - from);
}

TDateEditPlus::TDateEditPlus(QWidget* parent, const QString& name)
    : QWidget(parent), layout_(TDateEntryLayout::ForFormat(vcl::ShortDateFormat())), edit_(new TDateLine(this)),
      button_(new QToolButton(this))
{
    setObjectName(name);
    edit_->setObjectName(name + QStringLiteral("_edit"));
    button_->setObjectName(name + QStringLiteral("_button"));
    // The button never takes the focus: clicking it leaves the focus (and the exit check) alone.
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setAutoRaise(true);
    button_->setCursor(Qt::ArrowCursor);
    edit_->setInputMask(layout_.mask);
    edit_->setFrame(true);
    // Tab reaches the inner edit through the proxy; a click on the button must not give the
    // focus to this widget on press (Qt hands it to the nearest parent that takes click focus),
    // since opening the calendar enters the edit itself, once. A policy set on a widget with a
    // proxy goes to the proxy as well: the edit's own comes last.
    setFocusProxy(edit_);
    setFocusPolicy(Qt::TabFocus);
    edit_->setFocusPolicy(Qt::StrongFocus);
    connect(edit_, &QLineEdit::textChanged, this, [this] { updateTextColor(); });
    vcl::Connect(button_, &QToolButton::clicked, this, [this] { OpenCalendar(); });
}

void TDateEditPlus::resizeEvent(QResizeEvent*)
{
    const int b = height();
    edit_->setGeometry(0, 0, width(), height());
    button_->setGeometry(width() - b + 1, 1, b - 2, height() - 2);
    edit_->setTextMargins(0, 0, b - 2, 0);
}

QString TDateEditPlus::Text() const
{
    const QString shown = edit_->displayText();
    const bool anyDigit = std::any_of(shown.cbegin(), shown.cend(), [](QChar c) { return c.isDigit(); });
    return anyDigit ? shown : QString();
}

void TDateEditPlus::SetText(const QString& text)
{
    if (EmptyString(text)) {
        edit_->clear();
        return;
    }
    QDate date = vcl::StrToDate(text);
    if (!date.isValid())
        date = entryLocale().toDate(text.trimmed(), layout_.looseFormat);
    edit_->setText(date.isValid() ? entryLocale().toString(date, layout_.format) : text);
}

void TDateEditPlus::SetDate(const QDateTime& value)
{
    if (!value.isValid()) {
        time_ = QTime();
        edit_->clear();
        return;
    }
    time_ = SaveTime ? value.time() : QTime(0, 0);
    const QString text = entryLocale().toString(value.date(), layout_.format);
    if (value.date().year() >= 1 && value.date().year() <= 9999) {
        // The layout's four-digit year, two-digit day and month read back as this date.
        readText_ = text;
        readDate_ = value.date();
    }
    edit_->setText(text);
}

QDateTime TDateEditPlus::GetDate() const
{
    const QString shown = edit_->displayText();
    if (readText_.isNull() || shown != readText_) {
        readDate_ = entryLocale().toDate(shown, layout_.format);
        readText_ = shown;
    }
    const QDate d = readDate_;
    if (!d.isValid())
        return QDateTime();
    return QDateTime(d, SaveTime && time_.isValid() ? time_ : QTime(0, 0));
}

bool TDateEditPlus::holdsValidDate() const
{
    // An entry without a digit is no date: not worth the parser (the empty edits of a screen
    // being made ask this of each).
    return !Text().isEmpty() && GetDate().isValid();
}

void TDateEditPlus::CheckValidDate()
{
    if (EmptyString(Text()) || holdsValidDate())
        return;
    SetFocus();
    MensErro(QStringLiteral("Data inválida."), true);
}

void TDateEditPlus::SetFocus()
{
    edit_->setFocus(Qt::OtherFocusReason);
}

void TDateEditPlus::OpenCalendar()
{
    if (!isEnabled() || edit_->isReadOnly())
        return;
    // As a click into the edit would: the control being left runs its exit check first, and
    // when that check keeps the focus there, no calendar opens.
    edit_->setFocus(Qt::OtherFocusReason);
    if (isActiveWindow() && !edit_->hasFocus())
        return;
    TCalendarDialog dialog(this, GetDate().date(), NomeSemana);
    dialog.adjustSize();
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (screen.isValid()) {
        if (at.y() + dialog.height() > screen.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - dialog.height());
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - dialog.width())));
    }
    dialog.move(at);
    if (vcl::presenter().ExecDialog(dialog) != QDialog::Accepted || !dialog.SelectedDate().isValid())
        return;
    edit_->setFocus(Qt::OtherFocusReason);
    // Through the edit's own insertion, so that the change is the user's (modified, undoable).
    edit_->selectAll();
    edit_->insert(entryLocale().toString(dialog.SelectedDate(), layout_.format));
}

void TDateEditPlus::SetButtonBitmap(const QImage& bitmap)
{
    button_->setIcon(GlyphIcon(bitmap, 1, kCalendarTransparent));
    button_->setIconSize(bitmap.size());
}

void TDateEditPlus::SetColor(vcl::TColor color)
{
    vcl::SetColor(edit_, color);
}

void TDateEditPlus::SetFont(const vcl::TFont& font)
{
    font_ = font;
    vcl::ApplyFont(edit_, font);
    updateTextColor();
}

void TDateEditPlus::updateTextColor()
{
    QPalette pal = edit_->palette();
    const QColor text = vcl::ToQColor(holdsValidDate() ? ValidDateColor : font_.Color);
    pal.setColor(QPalette::Active, QPalette::Text, text);
    pal.setColor(QPalette::Inactive, QPalette::Text, text);
    edit_->setPalette(pal);
}

} // namespace comp

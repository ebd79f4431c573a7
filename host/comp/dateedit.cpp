// The date edit: mask from the short date format, colour of a valid date, the date check.
#include "host/comp/dateedit.h"

#include "host/comp/glyphs.h"
#include "host/comp/messages.h"
#include "host/vcl/regional.h"

#include <QRegularExpression>

namespace comp {

namespace {
// "dd/MM/yyyy" -> "00/00/0000;_": digits where the format has day, month or year.
QString maskFor(const QString& format)
{
    QString mask;
    for (const QChar c : format) {
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y'))
            mask += QLatin1Char('0');
        else
            mask += QLatin1Char('\\') + c;
    }
    return mask + QStringLiteral(";_");
}

// A format whose day and month have two digits each, so that the mask fits every date.
QString fixedWidthFormat()
{
    QString f = vcl::ShortDateFormat();
    f.replace(QRegularExpression(QStringLiteral("(?<!d)d(?!d)")), QStringLiteral("dd"));
    f.replace(QRegularExpression(QStringLiteral("(?<!M)M(?!M)")), QStringLiteral("MM"));
    return f;
}
} // namespace

TDateEditPlus::TDateEditPlus(QWidget* parent, const QString& name)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this))
{
    setObjectName(name);
    edit_->setObjectName(name + QStringLiteral("_edit"));
    button_->setObjectName(name + QStringLiteral("_button"));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setAutoRaise(true);
    edit_->setInputMask(maskFor(fixedWidthFormat()));
    edit_->setFrame(true);
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    connect(edit_, &QLineEdit::textChanged, this, [this] { updateTextColor(); });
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
    const QString t = edit_->text();
    for (const QChar c : t)
        if (c.isDigit())
            return t;
    return QString();
}

void TDateEditPlus::SetText(const QString& text)
{
    if (text.isEmpty())
        edit_->clear();
    else
        edit_->setText(text);
}

void TDateEditPlus::SetDate(const QDateTime& value)
{
    time_ = SaveTime ? value.time() : QTime(0, 0);
    edit_->setText(vcl::FormatLocale().toString(value.date(), fixedWidthFormat()));
}

QDateTime TDateEditPlus::GetDate() const
{
    const QDate d = vcl::FormatLocale().toDate(Text(), fixedWidthFormat());
    if (!d.isValid())
        return QDateTime();
    return QDateTime(d, SaveTime && time_.isValid() ? time_ : QTime(0, 0));
}

bool TDateEditPlus::holdsValidDate() const { return GetDate().isValid(); }

void TDateEditPlus::CheckValidDate()
{
    if (EmptyString(Text()) || holdsValidDate())
        return;
    SetFocus();
    MensErro(QStringLiteral("Data inválida."), true);
}

void TDateEditPlus::SetFocus() { edit_->setFocus(Qt::OtherFocusReason); }

void TDateEditPlus::SetButtonBitmap(const QImage& bitmap)
{
    button_->setIcon(GlyphIcon(bitmap, 1, kCalendarTransparent));
    button_->setIconSize(bitmap.size());
}

void TDateEditPlus::SetColor(vcl::TColor color) { vcl::SetColor(edit_, color); }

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

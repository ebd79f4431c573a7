// The controls' event plumbing: key filter, change and click events.
#include "host/vcl/controls.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace vcl {

void SetBounds(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
}

void SetHint(QWidget* control, const QString& hint, bool parentShowHint)
{
    control->setToolTip(hint);
    control->setProperty("ParentShowHint", parentShowHint);
}

TWinControl::~TWinControl() = default;

TLabel::TLabel(QWidget* parent, const QString& name) : QLabel(parent)
{
    setObjectName(name);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    fitCaption();
}

void TLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fitCaption();
}

void TLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitCaption();
}

void TLabel::fitCaption()
{
    if (wordWrap())
        return;
    const QMargins m = contentsMargins();
    const int needed = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin();
    if (width() < needed)
        resize(needed, height());
}

TEdit::TEdit(QWidget* parent, const QString& name) : QLineEdit(parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (settingByCode_ || !OnChange)
            return;
        Dispatch([this] { OnChange(this); });
    });
}

void TEdit::SetText(const QString& value)
{
    const QString before = text();
    settingByCode_ = true;
    setText(value);
    settingByCode_ = false;
    if (text() != before && OnChange)
        OnChange(this);
}

void TEdit::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Only keys that produce a character reach the key filter; Delete and the cursor keys do not.
    if (OnKeyPress && typed.size() == 1 && typed.at(0) != QChar(0x7F)) {
        QChar key = typed.at(0);
        if (!Dispatch([&] { OnKeyPress(this, key); }) || key.isNull()) {
            event->accept();
            return;
        }
        if (key != typed.at(0)) {
            QKeyEvent replaced(event->type(), event->key(), event->modifiers(), QString(key));
            QLineEdit::keyPressEvent(&replaced);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

TRadioButton::TRadioButton(QWidget* parent, const QString& name) : QRadioButton(parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (!checked || settingByCode_ || !OnClick)
            return;
        Dispatch([this] { OnClick(this); });
    });
}

void TRadioButton::SetChecked(bool value)
{
    if (isChecked() == value)
        return;
    settingByCode_ = true;
    setChecked(value);
    settingByCode_ = false;
    if (value && OnClick)
        OnClick(this);
}

void TRadioButton::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
}

QRadioButton* CheckedSibling(const QRadioButton* radio)
{
    if (!radio->autoExclusive() || !radio->parentWidget())
        return nullptr;
    for (auto* sibling : radio->parentWidget()->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (sibling != radio && sibling->isChecked() && sibling->isEnabled() && sibling->autoExclusive())
            return sibling;
    return nullptr;
}

void TRadioButton::focusInEvent(QFocusEvent* event)
{
    const bool tabbing = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (tabbing && !isChecked()) {
        if (QRadioButton* checked = CheckedSibling(this)) {
            checked->setFocus(event->reason());
            return;
        }
    }
    QRadioButton::focusInEvent(event);
}

TGroupBox::TGroupBox(QWidget* parent, const QString& name) : QGroupBox(parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
}

void TGroupBox::paintEvent(QPaintEvent* event)
{
    // Each band gives the raster engine fewer lines than it would share among threads.
    constexpr int kBand = 90;
    if (height() <= kBand) {
        QGroupBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    for (int top = 0; top < height(); top += kBand) {
        painter.setClipRect(QRect(0, top, width(), kBand));
        painter.drawComplexControl(QStyle::CC_GroupBox, option);
    }
}

TBevel::TBevel(QWidget* parent, const QString& name) : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
}

TPanel::TPanel(QWidget* parent, const QString& name) : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setFocusPolicy(Qt::NoFocus);
}

TComboBox::TComboBox(QWidget* parent, const QString& name) : QComboBox(parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
}

} // namespace vcl

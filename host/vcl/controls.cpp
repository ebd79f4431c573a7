// The controls' event plumbing: key filter, change and click events.
#include "host/vcl/controls.h"

#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>

namespace vcl {

// Turns Qt's widget signals and key events into the handlers that a form assigns, such as OnChange
// and OnClick. The signal lambdas run a handler inside Dispatch. SetText and SetChecked raise
// settingByCode_ around the Qt call to silence that lambda, then call the handler themselves once
// the new state is in place. Radio buttons also redirect a Tab arrival to the checked button of
// their group.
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
    const QString caption = text();
    const int dpi = logicalDpiX();
    if (!measured_ || caption != measuredText_ || font() != measuredFont_ || dpi != measuredDpi_) {
        measuredAdvance_ = fontMetrics().horizontalAdvance(caption);
        measuredText_ = caption;
        measuredFont_ = font();
        measuredDpi_ = dpi;
        measured_ = true;
    }
    const QMargins m = contentsMargins();
    const int needed = measuredAdvance_ + m.left() + m.right() + 2 * margin();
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
    // Comparing what the field holds, not the argument, respects the length limit: with a maximum
    // of 3, setting "abcd" over "abc" changes nothing and raises no OnChange.
    const QString before = text();
    settingByCode_ = true;
    setText(value);
    // Lowered before the handler runs; an exception from OnChange would otherwise leave it up and
    // mute later typing.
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
        // A handler that fails or sets the key to null swallows the keystroke. Backspace passes
        // here too, as character 0x08, so a digits-only filter must let it through.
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
    // Switching buttons toggles two of them; ignoring the unchecked one leaves a single OnClick
    // per switch.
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
    // Qt's automatic exclusivity spans buttons with the same parent, hence direct children only.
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
            // The checked button receives the same reason but fails the isChecked test above, so
            // the redirection happens once.
            checked->setFocus(event->reason());
            return;
        }
    }
    QRadioButton::focusInEvent(event);
}

TGroupBox::TGroupBox(QWidget* parent, const QString& name) : QGroupBox(parent)
{
    setObjectName(name);
    // The box is no stop itself; the tab chain puts its children at the box's own TabOrder
    // position.
    setFocusPolicy(Qt::NoFocus);
}

namespace {

// A tall group box is drawn in bands of this many lines, fewer than Qt's raster engine hands to
// worker threads (which start at the first such fill and cost more than the fill itself).
constexpr int kBand = 90;

// Fusion's group box frame: an image with 6-pixel borders, stretched over the box. Its middle is
// one faint tint; stretched over a large box it is resampled pixel by pixel, which costs far more
// than filling the same pixels with that tint. So the borders are drawn as Qt draws them (the
// same pieces of the image, at the same places and scales) and the middle is filled.
class TGroupBoxFrame {
public:
    static constexpr int kBorder = 6;

    static const TGroupBoxFrame& Fusion()
    {
        static const TGroupBoxFrame frame(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
        return frame;
    }

    bool Usable() const { return usable_; }

    // Draws the frame over rect (at least 2 * kBorder + 1 each way), in bands (kBand).
    void Draw(QPainter& painter, const QRect& rect) const
    {
        const int b = kBorder;
        const QRect source = pixmap_.rect();
        // The pieces and places of a stretched border image (qDrawBorderPixmap with margins of b).
        const qreal x[4] = {qreal(rect.left()), qreal(rect.left() + b), qreal(rect.right() - b + 1),
                            qreal(rect.left() + rect.width())};
        const qreal y[4] = {qreal(rect.top()), qreal(rect.top() + b), qreal(rect.bottom() - b + 1),
                            qreal(rect.top() + rect.height())};
        const int sx[4] = {source.left(), source.left() + b, source.right() - b + 1, source.right() + 1};
        const int sy[4] = {source.top(), source.top() + b, source.bottom() - b + 1, source.bottom() + 1};
        QPainter::PixmapFragment pieces[8];
        int count = 0;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                if (row == 1 && column == 1)
                    continue;
                const QRectF from(sx[column], sy[row], sx[column + 1] - sx[column], sy[row + 1] - sy[row]);
                pieces[count++] = QPainter::PixmapFragment::create(
                    QPointF(0.5 * (x[column] + x[column + 1]), 0.5 * (y[row] + y[row + 1])), from,
                    (x[column + 1] - x[column]) / from.width(), (y[row + 1] - y[row]) / from.height());
            }
        const QRect middle(int(x[1]), int(y[1]), int(x[2] - x[1]), int(y[2] - y[1]));
        const QColor tint = QColor::fromRgba(middle_);
        painter.save();
        // As the style draws the image: smoothly scaled.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int top = rect.top(); top <= rect.bottom(); top += kBand) {
            const QRect band(rect.left(), top, rect.width(), std::min(kBand, rect.bottom() + 1 - top));
            painter.setClipRect(band);
            painter.drawPixmapFragments(pieces, count, pixmap_);
            if (qAlpha(middle_) != 0)
                painter.fillRect(middle & band, tint);
        }
        painter.restore();
    }

private:
    explicit TGroupBoxFrame(const QString& file) : pixmap_(file)
    {
        const QImage image = pixmap_.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int b = kBorder;
        if (image.isNull() || image.width() <= 2 * b || image.height() <= 2 * b)
            return;
        // The middle must be of one colour for a fill to give what stretching it gives.
        const QRgb middle = reinterpret_cast<const QRgb*>(image.constScanLine(b))[b];
        for (int py = b; py < image.height() - b; ++py) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(py));
            if (std::any_of(line + b, line + image.width() - b, [&](QRgb p) { return p != middle; }))
                return;
        }
        middle_ = qUnpremultiply(middle);
        usable_ = qPremultiply(middle_) == middle;
    }

    QPixmap pixmap_;
    QRgb middle_ = 0;
    bool usable_ = false;
};

} // namespace

void TGroupBox::paintEvent(QPaintEvent* event)
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    QStyle* const s = style();
    const bool fusion = qstrcmp(s->metaObject()->className(), "QFusionStyle") == 0;
    // A box with a check box (which the designs do not have) is left to the style.
    if (fusion && !isCheckable() && (option.subControls & QStyle::SC_GroupBoxFrame) &&
        TGroupBoxFrame::Fusion().Usable()) {
        // Where Fusion puts the frame: below the title's line, if there is a title.
        constexpr int kTopMargin = 3;
        QRect frame = s->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
        const int top = title().isEmpty() ? kTopMargin
                                          : std::max(s->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight),
                                                     option.fontMetrics.height()) +
                                                kTopMargin;
        frame.adjust(0, top, 0, 0);
        constexpr int kSmallest = 2 * TGroupBoxFrame::kBorder + 1;
        if (frame.width() >= kSmallest && frame.height() >= kSmallest) {
            QPainter painter(this);
            TGroupBoxFrame::Fusion().Draw(painter, frame);
            option.subControls &= ~QStyle::SC_GroupBoxFrame;
            if (option.state & QStyle::State_HasFocus) {
                s->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
                return;
            }
            // The title as the style draws it, its place asked for once: the style would also
            // ask for the place of a check box, which measures the title twice more.
            if ((option.subControls & QStyle::SC_GroupBoxLabel) && !option.text.isEmpty()) {
                const QRect textRect = s->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
                painter.setPen(QPen(option.palette.windowText(), 1));
                int alignment = int(option.textAlignment);
                if (!s->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
                    alignment |= Qt::TextHideMnemonic;
                s->drawItemText(&painter, textRect, Qt::TextShowMnemonic | Qt::AlignLeft | alignment, option.palette,
                                option.state & QStyle::State_Enabled, option.text, QPalette::NoRole);
            }
            return;
        }
    }
    if (height() <= kBand) {
        QGroupBox::paintEvent(event);
        return;
    }
    QPainter painter(this);
    for (int top = 0; top < height(); top += kBand) {
        painter.setClipRect(QRect(0, top, width(), kBand));
        s->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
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

namespace {

bool isFusion(const QStyle* style)
{
    return qstrcmp(style->metaObject()->className(), "QFusionStyle") == 0;
}

// Whether fills of whole pixels give what the style's one-pixel pens give: no scale, no rotation.
bool drawsWholePixels(const QPainter& painter)
{
    return painter.deviceTransform().type() <= QTransform::TxTranslate && painter.device()->devicePixelRatio() == 1.0;
}

} // namespace

void TBevel::paintEvent(QPaintEvent* event)
{
    // A sunken horizontal line one pixel thick: the dark line over the light one, as the style's
    // shaded line has it.
    const QRect r = frameRect();
    const QPalette& pal = palette();
    const QColor dark = pal.color(QPalette::Dark);
    const QColor light = pal.light().color();
    if (frameShape() != QFrame::HLine || frameShadow() != QFrame::Sunken || lineWidth() != 1 || midLineWidth() != 0 ||
        !isFusion(style()) || dark.alpha() != 255 || light.alpha() != 255 || r.width() < 2) {
        QFrame::paintEvent(event);
        return;
    }
    QPainter painter(this);
    if (!drawsWholePixels(painter)) {
        drawFrame(&painter);
        return;
    }
    const int y = r.y() + r.height() / 2 - 1;
    painter.fillRect(QRect(r.x(), y, r.width(), 1), dark);
    // The light line stops a pixel short of the dark one's end.
    painter.fillRect(QRect(r.x(), y + 1, r.width() - 1, 1), light);
}

void TPanel::paintEvent(QPaintEvent* event)
{
    // Fusion's styled panel: a one-pixel outline a little lighter than the style's outline colour.
    const QPalette& pal = palette();
    const QColor colour = pal.window().color().darker(140).lighter(108);
    if (frameShape() != QFrame::StyledPanel || !isFusion(style()) || pal.window().style() == Qt::TexturePattern ||
        colour.alpha() != 255) {
        QFrame::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect r = frameRect();
    if (!drawsWholePixels(painter) || r.width() < 2 || r.height() < 2) {
        drawFrame(&painter);
        return;
    }
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
    painter.fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), colour);
    painter.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), colour);
}

TComboBox::TComboBox(QWidget* parent, const QString& name) : QComboBox(parent)
{
    setObjectName(name);
    // Accepts Tab and clicks, but turning the wheel over the box does not take the focus.
    setFocusPolicy(Qt::StrongFocus);
}

} // namespace vcl

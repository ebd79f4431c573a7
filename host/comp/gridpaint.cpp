#include "host/comp/gridpaint.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableView>

#include <algorithm>

namespace comp {

namespace {

// Qt's raster engine hands a fill of 96 spans or more (lines of a fill, or pixels of a line drawn
// with a thin pen) to worker threads; every piece drawn here is at most this many.
constexpr int kPiece = 90;

// Fusion, with the heading's sections and the scroll bar's groove drawn in pieces.
class TPieceStyle final : public QProxyStyle {
public:
    TPieceStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element != CE_HeaderSection || !header || header->orientation != Qt::Horizontal ||
            option->rect.width() <= kPiece) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // Fusion draws a section into a picture of the section's size: a gradient that changes
        // from top to bottom only, a line along the top and one along the bottom, and the
        // separator at the right end unless the section is the last. The same picture, piece by
        // piece from the left: each piece but the last drawn as a last section (no separator).
        QStyleOptionHeaderV2 piece;
        if (const auto* v2 = qstyleoption_cast<const QStyleOptionHeaderV2*>(option))
            piece = *v2;
        else
            static_cast<QStyleOptionHeader&>(piece) = *header;
        const QRect rect = option->rect;
        // Pieces of equal widths, so that the pictures of a few widths serve every section.
        const int pieces = (rect.width() + kPiece - 1) / kPiece;
        int left = rect.left();
        for (int i = 0; i < pieces; ++i) {
            const int width = (rect.right() + 1 - left) / (pieces - i);
            piece.rect = QRect(left, rect.top(), width, rect.height());
            piece.position = i + 1 < pieces ? QStyleOptionHeader::End : header->position;
            QProxyStyle::drawControl(element, &piece, painter, widget);
            left += width;
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar || bar->orientation != Qt::Vertical ||
            !(bar->subControls & SC_ScrollBarGroove) || option->rect.height() <= kPiece ||
            styleHint(SH_ScrollBar_Transient, option, widget)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        drawGroove(*bar, painter, widget);
        QStyleOptionSlider rest = *bar;
        rest.subControls &= ~SC_ScrollBarGroove;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    }

private:
    // Fusion's groove of a vertical scroll bar, band by band.
    void drawGroove(const QStyleOptionSlider& bar, QPainter* painter, const QWidget* widget) const
    {
        const QRect rect = bar.rect;
        const QRect groove = subControlRect(CC_ScrollBar, &bar, SC_ScrollBarGroove, widget);
        const QColor button = buttonColor(bar.palette);
        QLinearGradient gradient(rect.left(), rect.center().y(), rect.right(), rect.center().y());
        gradient.setColorAt(0.0, button.darker(107));
        gradient.setColorAt(0.1, button.darker(105));
        gradient.setColorAt(0.9, button.darker(105));
        gradient.setColorAt(1.0, button.darker(107));
        QColor alphaOutline = outline(bar.palette);
        alphaOutline.setAlpha(180);
        QColor subtleEdge = alphaOutline;
        subtleEdge.setAlpha(40);
        const QRect edgeClip = groove.adjusted(1, 0, -1, -3);
        const QRect edge = groove.adjusted(1, 0, -1, -1);
        painter->save();
        for (int top = rect.top(); top <= rect.bottom(); top += kPiece) {
            const QRect band(rect.left(), top, rect.width(), std::min(kPiece, rect.bottom() + 1 - top));
            painter->setClipRect(band);
            painter->fillRect(rect, gradient);
            painter->setPen(alphaOutline);
            painter->setBrush(Qt::NoBrush);
            painter->drawLine(rect.topLeft(), rect.bottomLeft());
            painter->setPen(subtleEdge);
            painter->setClipRect(edgeClip & band);
            if (!(edgeClip & band).isEmpty())
                painter->drawRect(edge);
        }
        painter->restore();
    }

    // As Fusion derives them from the palette.
    static QColor buttonColor(const QPalette& palette)
    {
        QColor color = palette.button().color();
        const int gray = qGray(color.rgb());
        color = color.lighter(100 + std::max(1, (180 - gray) / 6));
        color.setHsv(color.hue(), int(color.saturation() * 0.75), color.value());
        return color;
    }
    static QColor outline(const QPalette& palette)
    {
        if (palette.window().style() == Qt::TexturePattern)
            return QColor(0, 0, 0, 160);
        return palette.window().color().darker(140);
    }
};

TPieceStyle* pieceStyle()
{
    // Kept for the life of the process: widgets keep a pointer to their style until they go.
    static TPieceStyle* const style = new TPieceStyle;
    return style;
}

} // namespace

void DrawGridInPieces(QTableView* view)
{
    if (qstrcmp(view->style()->metaObject()->className(), "QFusionStyle") != 0)
        return;
    view->horizontalHeader()->setStyle(pieceStyle());
    view->verticalScrollBar()->setStyle(pieceStyle());
}

} // namespace comp

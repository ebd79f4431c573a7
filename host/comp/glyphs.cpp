// Pixel drawings of the button images.
#include "host/comp/glyphs.h"

#include <QCoreApplication>
#include <QList>
#include <QPainter>
#include <QPixmap>

namespace comp {

namespace {

// A hand pointing right at a dotted vertical bar, drawn into a 16x16 cell at x0.
void drawHand(QImage& img, int x0, const QColor& ink, const QColor& skin)
{
    // Coordinates count from the cell's left edge: with x0 = 16, px(14, y) lands on column 30 of
    // the 32 wide image.
    auto px = [&](int x, int y, const QColor& c) { img.setPixelColor(x0 + x, y, c); };
    // dotted bar
    for (int y = 2; y <= 13; y += 2)
        px(14, y, ink);
    // index finger
    for (int x = 5; x <= 11; ++x) {
        px(x, 5, ink);
        px(x, 7, ink);
    }
    px(12, 6, ink);
    for (int x = 5; x <= 11; ++x)
        px(x, 6, skin);
    // palm and folded fingers
    for (int y = 6; y <= 12; ++y) {
        // The skin written at x = 5 covers the finger's lower outline at (5, 7) and so opens the
        // finger into the palm; this loop has to run after the finger's.
        px(1, y, ink);
        for (int x = 2; x <= 5; ++x)
            px(x, y, skin);
    }
    for (int x = 1; x <= 8; ++x)
        px(x, 13, ink);
    for (int y = 8; y <= 12; ++y) {
        // Even rows are ink and odd rows skin: rows 8, 10 and 12 are the lines between the folded
        // fingers at rows 9 and 11.
        for (int x = 6; x <= 8; ++x)
            px(x, y, y % 2 == 0 ? ink : skin);
        px(9, y, ink);
    }
    px(2, 5, ink);
    px(3, 5, ink);
    px(4, 5, ink);
}

// Two 3x5 digits with an empty column between them, 7 pixels wide in all; pixels that are not '#'
// keep what was drawn before.
void drawDigits12(QImage& img, int x0, int y0, const QColor& ink)
{
    static const char* const one[] = {".#.", "##.", ".#.", ".#.", "###"};
    static const char* const two[] = {"##.", "..#", ".#.", "#..", "###"};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) {
            if (one[y][x] == '#')
                img.setPixelColor(x0 + x, y0 + y, ink);
            if (two[y][x] == '#')
                img.setPixelColor(x0 + 4 + x, y0 + y, ink);
        }
}

QImage drawLookupButtonBitmap()
{
    QImage img(32, 16, QImage::Format_ARGB32);
    img.fill(kLookupTransparent);
    drawHand(img, 0, Qt::black, Qt::white);
    drawHand(img, 16, QColor(128, 128, 128), QColor(192, 192, 192));
    return img;
}

QImage drawCalendarButtonBitmap()
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(kCalendarTransparent);
    // the leaf
    for (int y = 1; y <= 9; ++y)
        for (int x = 3; x <= 12; ++x)
            img.setPixelColor(x, y,
                              (x == 3 || x == 12 || y == 9) ? Qt::black : (y <= 2 ? QColor(200, 0, 0) : Qt::white));
    drawDigits12(img, 4, 3, Qt::black);
    // the arrow
    for (int row = 0; row < 4; ++row)
        for (int x = 4 + row; x <= 11 - row; ++x)
            img.setPixelColor(x, 11 + row, Qt::black);
    return img;
}

} // namespace

// Drawn once for all the buttons that show them (a screen has several of each); the copies share
// the image.
QImage LookupButtonBitmap()
{
    static const QImage image = drawLookupButtonBitmap();
    return image;
}

QImage CalendarButtonBitmap()
{
    static const QImage image = drawCalendarButtonBitmap();
    return image;
}

namespace {
// The icons made last, by the bitmap's data, the number of glyphs and the transparent colour: a
// screen gives the same bitmap to each of its lookup buttons and to each date edit. Emptied when
// the application object goes, before the pixmaps could outlive it.
struct MadeIcon {
    qint64 bitmap;
    int numGlyphs;
    QRgb transparent;
    QIcon icon;
};
QList<MadeIcon>& madeIcons()
{
    static QList<MadeIcon> icons;
    static const bool cleared = [] {
        qAddPostRoutine([] { madeIcons().clear(); });
        return true;
    }();
    Q_UNUSED(cleared);
    return icons;
}
} // namespace

QIcon GlyphIcon(const QImage& bitmap, int numGlyphs, const QColor& transparent)
{
    QList<MadeIcon>& made = madeIcons();
    for (const MadeIcon& m : made)
        if (m.bitmap == bitmap.cacheKey() && m.numGlyphs == numGlyphs && m.transparent == transparent.rgba())
            return m.icon;
    const int count = std::max(1, numGlyphs);
    const int w = bitmap.width() / count;
    auto cell = [&](int i) {
        QImage part = bitmap.copy(i * w, 0, w, bitmap.height()).convertToFormat(QImage::Format_ARGB32);
        // Line by line: the screens make a dozen of these while they open.
        const QRgb key = transparent.rgb();
        for (int y = 0; y < part.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                if ((line[x] | 0xFF000000u) == key)
                    line[x] = 0;
        }
        return QPixmap::fromImage(part);
    };
    QIcon icon;
    icon.addPixmap(cell(0), QIcon::Normal);
    if (count > 1)
        icon.addPixmap(cell(1), QIcon::Disabled);
    if (made.size() >= 8)
        made.removeFirst();
    made.append({bitmap.cacheKey(), numGlyphs, transparent.rgba(), icon});
    return icon;
}

} // namespace comp

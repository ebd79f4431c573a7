// Mapping of design colours and fonts onto Qt palettes and fonts; the screen-wide cursor.
#include "host/vcl/graphics.h"

#include <QApplication>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace vcl {

QColor ToQColor(TColor color)
{
    // A high byte of 0xFF marks a system colour, looked up in the application palette at the time
    // of the call; a system colour with no case below falls back to the window background.
    if ((color & 0xFF000000) == 0xFF000000) {
        const QPalette pal = QApplication::palette();
        switch (color) {
        case clInactiveCaption:
            return QColor(128, 128, 128);
        case clWindow:
            return pal.color(QPalette::Base);
        case clWindowText:
            return pal.color(QPalette::WindowText);
        case clBtnFace:
            return pal.color(QPalette::Button);
        case clInfoBk:
            return QColor(255, 255, 225);
        default:
            return pal.color(QPalette::Window);
        }
    }
    // Red sits in the lowest byte: clBlue, 0xFF0000, gives red 0, green 0, blue 255.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

void ApplyFont(QWidget* widget, const TFont& font)
{
    QFont f(font.Name);
    // Either sign gives a pixel size, so -11 becomes 11 pixels.
    f.setPixelSize(font.Height < 0 ? -font.Height : font.Height);
    f.setBold(font.Bold);
    widget->setFont(f);
    QPalette pal = widget->palette();
    const QColor text = ToQColor(font.Color);
    // The disabled group gets the same colour, so disabling the widget does not grey its text.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::ButtonText, text);
    }
    widget->setPalette(pal);
}

void SetColor(QWidget* widget, TColor color)
{
    QPalette pal = widget->palette();
    const QColor background = ToQColor(color);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, background);
        pal.setColor(group, QPalette::Button, background);
    }
    widget->setPalette(pal);
    // The palette holds only the resolved colour; the property keeps the TColor itself, system
    // colours included.
    widget->setProperty("vclColor", color);
}

QPalette SharedPalette(const QPalette& palette)
{
    // A few palettes: the screens' controls have a handful of colour sets.
    constexpr qsizetype kKept = 16;
    static QList<QPalette> kept;
    QPalette shared = palette;
    // Palette equality ignores the current colour group, so a match may carry another group than
    // the caller's, which is put back below. Once 16 palettes are kept, a new one is returned
    // unshared.
    const auto it = std::find(kept.cbegin(), kept.cend(), palette);
    if (it != kept.cend())
        shared = *it;
    else if (kept.size() < kKept)
        kept.append(palette);
    shared.setCurrentColorGroup(palette.currentColorGroup());
    return shared;
}

void TScreen::SetCursor(TCursor cursor)
{
    if (cursor == cursor_)
        return;
    // The previous override is popped before another is pushed, so this object has at most one
    // entry on Qt's cursor stack.
    if (cursor_ != crDefault)
        QApplication::restoreOverrideCursor();
    if (cursor == crHourGlass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (cursor != crDefault)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    cursor_ = cursor;
}

// The one instance is made on the first call and stays owned here; callers must not delete it.
TScreen* Screen()
{
    static TScreen screen;
    return &screen;
}

} // namespace vcl

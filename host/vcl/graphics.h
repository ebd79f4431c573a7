// Colours, fonts, cursors and window states as the screens' designs name them.
#pragma once

#include "host/export.h"

#include <QApplication>
#include <QColor>
#include <QString>

class QWidget;

namespace vcl {

// A colour as the designs give it: 0x00BBGGRR, or a system colour (high byte 0xFF) that follows
// the palette in force.
using TColor = qint64;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clInactiveCaption = 0xFF000003;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clInfoBk = 0xFF000018;

KVDHOST_EXPORT QColor ToQColor(TColor color);

enum TFontCharset { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1 };

struct TFont {
    QString Name = QStringLiteral("MS Sans Serif");
    int Height = -11; // negative: character height in pixels at the design resolution
    bool Bold = false;
    TColor Color = clWindowText;
    TFontCharset Charset = DEFAULT_CHARSET;
};

// Gives the widget a font of its own (not taken from the parent) and its text colour.
KVDHOST_EXPORT void ApplyFont(QWidget* widget, const TFont& font);
// Background colour of an input.
KVDHOST_EXPORT void SetColor(QWidget* widget, TColor color);

// The palette as one object for all palettes of the same colours (its current colour group kept):
// the style keeps the images of its bevels by the identity of the palette they were drawn with,
// and every control whose palette was resolved from a parent's of its own has another, so that
// two buttons of the same colours in two boxes of the same colours would each draw their bevel.
KVDHOST_EXPORT QPalette SharedPalette(const QPalette& palette);

// The screen-wide cursor.
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crHourGlass = -11;

enum TWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };
enum TFormStyle { fsNormal = 0, fsMDIChild = 1 };
enum TBorderStyle { bsNone = 0, bsSingle = 1, bsSizeable = 2 };

class KVDHOST_EXPORT TScreen final {
public:
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

private:
    TCursor cursor_ = crDefault;
};

KVDHOST_EXPORT TScreen* Screen();

// The wait cursor while something long runs in the scope (a long read, printing, an output made).
class TWaitCursor final {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace vcl

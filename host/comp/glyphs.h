// The button images of the component library, drawn in code: the lookup button's hand pointing
// at a dotted bar (two 16x16 images side by side, enabled and disabled, on olive) and the date
// edit's calendar leaf (16x16, on silver). The background colour of each is its transparent colour.
#pragma once

#include "host/export.h"

#include <QColor>
#include <QIcon>
#include <QImage>

namespace comp {

KVDHOST_EXPORT QImage LookupButtonBitmap();   // 32x16, 32 bits per pixel
KVDHOST_EXPORT QImage CalendarButtonBitmap(); // 16x16, 32 bits per pixel

inline const QColor kLookupTransparent{128, 128, 0};
inline const QColor kCalendarTransparent{192, 192, 192};

// An icon from a bitmap of numGlyphs images side by side (the first for the enabled state, the
// second, if any, for the disabled state), with the transparent colour made transparent.
KVDHOST_EXPORT QIcon GlyphIcon(const QImage& bitmap, int numGlyphs, const QColor& transparent);

} // namespace comp

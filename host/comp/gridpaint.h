// The lists' grids drawn as the application's style draws them, without the long fills that Qt's
// raster engine splits into parts for worker threads: the threads start at the first such fill,
// which only the lists' heading and scroll bar draw, and cost more than the fill itself.
#pragma once

#include "host/export.h"

class QTableView;

namespace comp {

// Lets the grid's heading and vertical scroll bar draw their long lines and fills in pieces, when
// the application's style is the one they are drawn for (Fusion); otherwise leaves them alone.
KVDHOST_EXPORT void DrawGridInPieces(QTableView* view);

} // namespace comp

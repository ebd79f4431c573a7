// PesquisaLista: the multi-select pick list over a query that the caller has just opened, and the
// list string in which it hands back the keys picked (its codec lives with the data layer,
// host/data/keylist.h, where the reports read it too).
#pragma once

#include "host/data/dataset.h"
#include "host/data/keylist.h"
#include "host/export.h"

#include <QString>
#include <QStringList>

namespace comp {

using data::DecodeKeyList;
using data::EncodeKeyList;

// Shows the rows of the data source's data set (its visible fields, with their labels and widths,
// in the order the query returns them) with a check box each, under the caption's part before
// "|"; the keys (column KeyField, one row per key) already in List are checked.
//
// Keyboard and mouse: the grid has the focus; Space toggles the current row; typing jumps to the
// first row whose first column starts with the typed text (the text goes to the search field,
// where it can be edited; there Space toggles only while the field is empty, otherwise it is part
// of the text); Up and Down in the search field move in the grid; a double-click toggles a row;
// "Marcar todos" and "Desmarcar todos" check and uncheck every row; Enter is OK, Escape is Cancel.
//
// OK writes the keys of the checked rows into List in row order (keys that List held but the
// data set no longer lists are dropped); Cancel leaves List exactly as it was. A data set without
// rows shows the caption's part after "|" instead (nothing when the caption has no "|") and
// leaves List as it was. The Boolean is reserved (no effect).
//
// Large data sets: the grid shows the first rows without reading the rest. Neither the search
// nor OK reads the rest of the rows into the grid: they read the data set's query again,
// forward-only, without keeping the rows; only a row that the search jumps to is read into the
// grid with the rows before it. "Marcar todos" costs nothing until OK, which then lists every key.
KVDHOST_EXPORT void PesquisaLista(data::TDataSource* DataSource, const QString& KeyField, const QString& Caption,
                                  bool Reserved, QString& List);

} // namespace comp

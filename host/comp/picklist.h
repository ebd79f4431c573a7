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

// Shows the rows of the data source's data set (its visible fields, with their labels, in the
// order the query returns them) with a check box each, under the caption's part before "|"; the
// keys (column KeyField, one row per key) already in List are checked. Below the list, how many
// are checked: "3 marcados de 1.184".
//
// Keyboard and mouse: the grid has the focus; Space there marks or unmarks the current row; typing
// in the grid goes to the search box, which shows only the rows whose code starts with the text or
// whose name has a word that starts with it (see TListRows), the first of them current, or says
// that nothing was found; there Space is part of the text; Up and Down in the search box move in
// the grid; a click on a column heading sorts by it; a double-click toggles a row; "Marcar todos"
// and "Desmarcar todos" check and uncheck every row shown (all rows, or those found); Enter is OK,
// Escape is Cancel.
//
// OK writes the keys of the checked rows into List in the data set's row order (keys that List
// held but the data set no longer lists are dropped); Cancel leaves List exactly as it was. A data
// set without rows shows the caption's part after "|" instead (nothing when the caption has no
// "|") and leaves List as it was. The Boolean is reserved (no effect).
//
// Large data sets: the grid shows the first rows without reading the rest, and a search or a sort
// reads the first rows of its own query. OK reads the data set's query again, forward-only,
// without keeping the rows. "Marcar todos" costs nothing until OK, which then lists every key; a
// list of a million keys is held in its own string while the list is open, with a few bytes per key
// besides.
KVDHOST_EXPORT void PesquisaLista(data::TDataSource* DataSource, const QString& KeyField, const QString& Caption,
                                  bool Reserved, QString& List);

} // namespace comp

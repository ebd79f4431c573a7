// PesquisaLista: the multi-select pick list over a query that the caller has just opened, and the
// list string in which it hands back the keys picked.
//
// The list string: every key in double quotes, a double quote inside a key doubled, the keys
// separated by commas (no blanks between them), in the order the rows were listed:
//     "01","A ""B""","São, Paulo"
// Nothing picked is the empty string (blank by EmptyString); a single empty key is "" (two
// quotes), so an empty key and an empty list stay apart. Keys are never trimmed or changed, so
// every key round-trips, whatever characters it holds (commas, quotes, blanks at either end,
// accents, line breaks). The keys are data: whoever turns them into a query binds them.
#pragma once

#include "host/data/dataset.h"
#include "host/export.h"

#include <QString>
#include <QStringList>

namespace comp {

KVDHOST_EXPORT QString EncodeKeyList(const QStringList& keys);
// The keys of a list string; a blank text holds none. Throws vcl::Exception for a text that is
// not a list string (a key without its quotes, an unclosed quote, a missing or doubled comma,
// blanks between keys).
KVDHOST_EXPORT QStringList DecodeKeyList(const QString& list);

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

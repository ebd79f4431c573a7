// PesquisaLista: the multi-select pick list over a query that the caller has just opened, and the
// list string in which it hands back the keys picked.
//
// The list string: every key in double quotes, a double quote inside a key doubled, the keys
// separated by commas, in the order the rows were listed:  "01","A ""B""","São, Paulo".
// Nothing picked is the empty string (blank by EmptyString). Keys are never trimmed or changed,
// so every key round-trips, whatever characters it holds.
#pragma once

#include "host/data/dataset.h"
#include "host/export.h"

#include <QString>
#include <QStringList>

namespace comp {

KVDHOST_EXPORT QString EncodeKeyList(const QStringList& keys);
// The keys of a list string; throws vcl::Exception for a text that is not a list string.
KVDHOST_EXPORT QStringList DecodeKeyList(const QString& list);

// Shows the rows of the data source's data set with a check box each, under the caption's part
// before "|"; the keys (column KeyField) already in List are checked. OK writes the keys of the
// checked rows into List, Cancel leaves it as it was. A data set without rows shows the caption's
// part after "|" instead and leaves List as it was. The Boolean is reserved (no effect).
KVDHOST_EXPORT void PesquisaLista(data::TDataSource* DataSource, const QString& KeyField, const QString& Caption,
                                  bool Reserved, QString& List);

} // namespace comp

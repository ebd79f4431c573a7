// The list-string codec.
#include "host/data/keylist.h"

#include "host/vcl/exceptions.h"

namespace data {

// Turns keys into one list string and back through the header's writer and reader; a malformed
// text throws with its 0-based position shown from 1.
void ThrowMalformedKeyList(qsizetype at)
{
    throw vcl::Exception(QStringLiteral("Lista de códigos mal formada na posição %1.").arg(at + 1));
}

QString EncodeKeyList(const QStringList& keys)
{
    KeyListWriter out;
    for (const QString& key : keys)
        out.Add(key);
    return out.Take();
}

QStringList DecodeKeyList(const QString& list)
{
    QStringList keys;
    // Each key is copied, because the view may lie in a buffer that the next key overwrites.
    DecodeKeys(list, [&](QStringView key, qsizetype, bool) { keys.append(key.toString()); });
    return keys;
}

} // namespace data

// The message table of a screen and the helpers that every validation uses.
#pragma once

#include "host/export.h"

#include <QObject>
#include <QStringList>

namespace comp {

// Rows of the form key, "|", text.
class KVDHOST_EXPORT TMessages final : public QObject {
    Q_OBJECT
public:
    TMessages(QObject* owner, const QString& name);

    QStringList Messages;

    // The text of the row of the key; for a key that no row has, the key itself, so that a
    // missing row shows up instead of an empty message.
    QString Msg(const QString& key) const;
};

// True for a text that is empty or holds only blanks.
KVDHOST_EXPORT bool EmptyString(const QString& text);

// A code widened to the given length with leading zeros, as the code tables store it
// ("1" becomes "01"); a code of that length or longer comes back unchanged. A shorter code loses
// its blanks before it is widened.
KVDHOST_EXPORT QString Ajusta(const QString& code, int length);

// Shows the text (as an error when ShowAsError, as a warning otherwise) and abandons the operation
// in progress by raising vcl::EAbort. Never returns.
[[noreturn]] KVDHOST_EXPORT void MensErro(const QString& text, bool ShowAsError);

} // namespace comp

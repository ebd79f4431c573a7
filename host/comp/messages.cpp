// Message table lookups, the blank test, code widening and the abort with a message.
#include "host/comp/messages.h"

#include "host/vcl/exceptions.h"
#include "host/vcl/presenter.h"

namespace comp {

TMessages::TMessages(QObject* owner, const QString& name) : QObject(owner)
{
    setObjectName(name);
}

// Scans the rows in order, so the first of duplicate keys wins; only the first bar splits a row,
// so "A|b|c" gives "b|c" for "A".
QString TMessages::Msg(const QString& key) const
{
    for (const QString& row : Messages) {
        const qsizetype bar = row.indexOf(QLatin1Char('|'));
        if (bar >= 0 && QStringView(row).left(bar) == key)
            return row.mid(bar + 1);
    }
    return key;
}

bool EmptyString(const QString& text)
{
    return text.trimmed().isEmpty();
}

QString Ajusta(const QString& code, int length)
{
    // The length is tested before trimming: " 1" comes back as is for length 2 but becomes "001"
    // for length 3.
    if (code.size() >= length)
        return code;
    return code.trimmed().rightJustified(length, QLatin1Char('0'));
}

void MensErro(const QString& text, bool ShowAsError)
{
    // The text is shown before the throw because the exception carries none.
    vcl::presenter().ShowMessage(ShowAsError ? vcl::MessageKind::Error : vcl::MessageKind::Warning, text);
    throw vcl::EAbort();
}

} // namespace comp

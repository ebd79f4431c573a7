// The list string: the text in which a pick list hands back the keys picked and in which a report
// receives a list parameter's keys.
//
// Every key in double quotes, a double quote inside a key doubled, the keys separated by commas
// (no blanks between them), in the order the rows were listed:
//     "01","A ""B""","São, Paulo"
// Nothing picked is the empty string (blank by EmptyString); a single empty key is "" (two
// quotes), so an empty key and an empty list stay apart. Keys are never trimmed or changed, so
// every key round-trips, whatever characters it holds (commas, quotes, blanks at either end,
// accents, line breaks). The keys are data: whoever turns them into a query binds them.
#pragma once

#include "host/export.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <utility>

namespace data {

KVDHOST_EXPORT QString EncodeKeyList(const QStringList& keys);
// The keys of a list string; a blank text holds none. Throws vcl::Exception for a text that is
// not a list string (a key without its quotes, an unclosed quote, a missing or doubled comma,
// blanks between keys).
KVDHOST_EXPORT QStringList DecodeKeyList(const QString& list);

// Throws the vcl::Exception of a list string that breaks off at the position (0-based).
[[noreturn]] KVDHOST_EXPORT void ThrowMalformedKeyList(qsizetype at);

// Appends keys to a list string as they come, so that a million keys are written without a
// list of them in between.
class KVDHOST_EXPORT KeyListWriter final {
public:
    void Add(QStringView key)
    {
        if (count_++ > 0)
            text_.append(QLatin1Char(','));
        text_.append(QLatin1Char('"'));
        for (qsizetype from = 0;;) {
            const qsizetype quote = key.indexOf(QLatin1Char('"'), from);
            if (quote < 0) {
                text_.append(key.sliced(from));
                break;
            }
            text_.append(key.sliced(from, quote + 1 - from));
            text_.append(QLatin1Char('"'));
            from = quote + 1;
        }
        text_.append(QLatin1Char('"'));
    }
    // Room for keys of these lengths, so that a long list is not copied as it grows.
    void Reserve(qsizetype keys, qsizetype characters) { text_.reserve(characters + 3 * keys); }
    QString Take() { return std::move(text_); }

private:
    QString text_;
    qsizetype count_ = 0;
};

// Reads a list string key by key and hands each key to the sink with the position of its first
// character in the list and whether it held a doubled quote. A key without one is given as a view
// of the list itself (the list's text from there up to the next quote), so that reading a million
// keys makes no text per key; a key with one is given unquoted, in a text reused for the next.
template <class Sink> void DecodeKeys(QStringView list, Sink&& sink)
{
    if (list.trimmed().isEmpty())
        return;
    const qsizetype n = list.size();
    QString unquoted;
    qsizetype i = 0;
    while (true) {
        if (i >= n || list.at(i) != QLatin1Char('"'))
            ThrowMalformedKeyList(i);
        const qsizetype opening = i++;
        qsizetype quote = list.indexOf(QLatin1Char('"'), i);
        if (quote < 0)
            ThrowMalformedKeyList(opening); // the key's quote is never closed
        if (quote + 1 >= n || list.at(quote + 1) != QLatin1Char('"')) {
            sink(list.sliced(i, quote - i), opening + 1, false);
            i = quote + 1;
        } else {
            unquoted.clear();
            while (true) {
                unquoted.append(list.sliced(i, quote - i));
                if (quote + 1 < n && list.at(quote + 1) == QLatin1Char('"')) {
                    unquoted.append(QLatin1Char('"'));
                    i = quote + 2;
                    quote = list.indexOf(QLatin1Char('"'), i);
                    if (quote < 0)
                        ThrowMalformedKeyList(opening);
                    continue;
                }
                i = quote + 1;
                break;
            }
            sink(QStringView(unquoted), opening + 1, true);
        }
        if (i == n)
            return;
        if (list.at(i) != QLatin1Char(','))
            ThrowMalformedKeyList(i);
        ++i;
    }
}

} // namespace data

// What the benchmarks share: medians and spreads of interleaved runs, the ratio of a measurement to
// its reference taken pair by pair, and the process's memory.
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

// Leaves out the offscreen platform's note that it cannot pass size hints on (printed for every
// window shown); every other message goes through as usual.
inline void QuietOffscreenNotes()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.contains(QLatin1String("propagateSizeHints")))
            return;
        if (previous)
            previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
}

inline void print(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The value at fraction p (0..1) of the sorted values, interpolated between neighbours.
inline double quantile(QList<double> values, double p)
{
    if (values.isEmpty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const double at = p * double(values.size() - 1);
    const auto below = qsizetype(std::floor(at));
    const auto above = std::min(below + 1, values.size() - 1);
    return values.at(below) + (values.at(above) - values.at(below)) * (at - double(below));
}

inline double median(const QList<double>& values)
{
    return quantile(values, 0.5);
}

// "median (quartiles q1–q3, range min–max)" of the values, in the unit given.
inline QString spread(const QList<double>& values, const QString& unit, int decimals = 3)
{
    const auto n = [&](double v) { return QString::number(v, 'f', decimals); };
    return QStringLiteral("%1 %2 (quartiles %3–%4, range %5–%6, n=%7)")
        .arg(n(median(values)), unit, n(quantile(values, 0.25)), n(quantile(values, 0.75)), n(quantile(values, 0.0)),
             n(quantile(values, 1.0)))
        .arg(values.size());
}

// The ratios of measured to reference, pair by pair (both lists in run order).
inline QList<double> ratios(const QList<double>& measured, const QList<double>& reference)
{
    QList<double> out;
    for (qsizetype i = 0; i < std::min(measured.size(), reference.size()); ++i)
        out.append(reference.at(i) > 0 ? measured.at(i) / reference.at(i) : std::nan(""));
    return out;
}

// Prints both series and their pairwise ratio against a target.
inline void report(const QString& what, const QString& measuredName, const QList<double>& measured,
                   const QString& referenceName, const QList<double>& reference, const QString& unit, double target = 0)
{
    print(what);
    print(QStringLiteral("  %1: %2").arg(measuredName, spread(measured, unit)));
    print(QStringLiteral("  %1: %2").arg(referenceName, spread(reference, unit)));
    const QList<double> r = ratios(measured, reference);
    QString line = QStringLiteral("  ratio (pair by pair): %1").arg(spread(r, QStringLiteral("x"), 2));
    line += QStringLiteral("; ratio of the medians %1").arg(median(measured) / median(reference), 0, 'f', 2);
    if (target > 0)
        line += QStringLiteral("; target at most %1: %2")
                    .arg(target, 0, 'f', 2)
                    .arg(median(r) <= target ? QStringLiteral("met") : QStringLiteral("NOT met"));
    print(line);
}

// A line of /proc/self/status in MiB ("VmHWM", "VmRSS").
inline double statusMiB(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

} // namespace bench

#pragma once
// A small seeded generator for the demo data. Its output is fixed by its code alone, unlike the
// standard distributions, whose results differ between library versions.

#include <QtGlobal>

namespace db {

// splitmix64: one 64-bit state, full period, good enough for test data.
class SplitMix64 final {
public:
    explicit constexpr SplitMix64(quint64 seed) : state_(seed) {}

    constexpr quint64 next()
    {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, bound) by multiply-and-shift; the bias (bound / 2^64) is irrelevant here.
    constexpr quint64 below(quint64 bound)
    {
        return static_cast<quint64>((static_cast<unsigned __int128>(next()) * bound) >> 64);
    }

    // Uniform in [low, high].
    constexpr qint64 between(qint64 low, qint64 high)
    {
        return low + static_cast<qint64>(below(static_cast<quint64>(high - low) + 1));
    }

    // True with probability perMille / 1000.
    constexpr bool chance(int perMille) { return below(1000) < static_cast<quint64>(perMille); }

private:
    quint64 state_;
};

} // namespace db

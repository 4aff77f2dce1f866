#pragma once
// StoreDate: a point in time read from a cache row, in seconds since
// 1970-01-01T00:00:00Z with sub-millisecond precision kept (rows may carry
// fractional millisecond counts).

#include <QDateTime>
#include <QVariant>

#include <cmath>
#include <compare>
#include <cstdint>
#include <optional>

namespace Quenlark {

struct StoreDate {
    double secondsSince1970 = 0;

    // The first instant of year 1, where an absent date sorts.
    static constexpr double distantPastSeconds = -62135596800.0;

    static StoreDate fromMilliseconds(double ms) { return StoreDate{ms / 1000.0}; }
    QDateTime toQDateTime() const {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(secondsSince1970 * 1000.0)), Qt::UTC);
    }

    friend auto operator<=>(const StoreDate &, const StoreDate &) = default;
    friend bool operator==(const StoreDate &, const StoreDate &) = default;
};

// The sort key of an optional date: absent counts as the distant past.
inline double sortSeconds(const std::optional<StoreDate> &date) {
    return date ? date->secondsSince1970 : StoreDate::distantPastSeconds;
}

// A list model's value of an optional date: a UTC QDateTime, or invalid when absent.
inline QVariant roleValue(const std::optional<StoreDate> &date) {
    return date ? QVariant(date->toQDateTime()) : QVariant();
}

} // namespace Quenlark

template <> struct std::hash<Quenlark::StoreDate> {
    std::size_t operator()(const Quenlark::StoreDate &date) const {
        return std::hash<double>{}(date.secondsSince1970 == 0 ? 0.0 : date.secondsSince1970);
    }
};

#pragma once
// Conversions of row fields into the QVariant values list models hand to QML:
// absent optionals become an invalid QVariant. Areas add overloads for
// their own value types (the bridge: store dates as UTC QDateTime).

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

inline QVariant roleValue(const std::string &text) { return QString::fromStdString(text); }

inline QVariant roleValue(const std::optional<std::string> &text) {
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

inline QVariant roleValue(const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(); }

inline QVariant roleValue(std::int64_t number) { return QVariant::fromValue<qint64>(number); }

inline QVariant roleValue(const std::optional<std::int64_t> &number) {
    return number ? QVariant::fromValue<qint64>(*number) : QVariant();
}

} // namespace Quenlark

#pragma once
// Conversions of row fields into the QVariant values list models hand to QML:
// absent optionals become an invalid QVariant, dates a UTC QDateTime.

#include "StoreDate.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <string>

inline QVariant roleValue(const std::string &text) { return QString::fromStdString(text); }

inline QVariant roleValue(const std::optional<std::string> &text) {
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

inline QVariant roleValue(std::int64_t number) { return QVariant::fromValue<qint64>(number); }

inline QVariant roleValue(const std::optional<std::int64_t> &number) {
    return number ? QVariant::fromValue<qint64>(*number) : QVariant();
}

inline QVariant roleValue(const std::optional<StoreDate> &date) {
    return date ? QVariant(date->toQDateTime()) : QVariant();
}

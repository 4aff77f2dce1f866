#include "shell/SessionFileText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Quenlark {

std::optional<std::map<std::string, std::string>> parseSessionFileText(const QByteArray &data) {
    if (data.trimmed().isEmpty())
        return std::map<std::string, std::string>();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    std::map<std::string, std::string> members;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        members[it.key().toStdString()] = it.value().toString().toStdString();
    }
    return members;
}

} // namespace Quenlark

/*
 * Turns the recent folders list into compact JSON and back, updates the list in place when a
 * folder is opened, and picks the folder out of an open request's URL. The functions keep no state
 * between calls, so loading and saving around a change is up to the caller. List order is array
 * order in both directions.
 */
#include "shell/WorkspaceRecents.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace Quenlark {

QByteArray encodeRecentWorkspaces(const RecentWorkspaces &recents) {
    QJsonArray array;
    for (const RecentWorkspace &recent : recents)
        array.append(
            QJsonObject{{"path", recent.path}, {"displayName", recent.displayName}, {"lastOpened", recent.lastOpened}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

RecentWorkspaces decodeRecentWorkspaces(const QByteArray &data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    RecentWorkspaces recents;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue path = object.value("path");
        const QJsonValue name = object.value("displayName");
        const QJsonValue opened = object.value("lastOpened");
        // One malformed entry makes the whole value undecodable.
        if (!value.isObject() || !path.isString() || !name.isString() || !opened.isDouble())
            return {};
        recents.push_back({path.toString(), name.toString(), opened.toDouble()});
    }
    return recents;
}

void recordRecentWorkspace(RecentWorkspaces &recents, const QString &path, double now) {
    QString name = path;
    // "/home/a/proj//" loses both slashes, so the name becomes "proj"; the size test keeps "/"
    // itself from being emptied.
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    name = name == QStringLiteral("/") ? name : name.section(u'/', -1);
    if (name.isEmpty())
        name = path;
    // Erasing before inserting keeps each path in the list once. Reopening a folder in a full list
    // drops nothing, while a new folder makes 21 entries and the resize cuts the last one.
    std::erase_if(recents, [&](const RecentWorkspace &recent) { return recent.path == path; });
    recents.insert(recents.begin(), RecentWorkspace{path, name, now});
    if (recents.size() > std::size_t(maxRecentWorkspaces))
        recents.resize(std::size_t(maxRecentWorkspaces));
}

std::optional<QString> workspacePathFromURL(const QUrl &url) {
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme() != QStringLiteral("quenlark-gui") || !url.isValid())
        return std::nullopt;
    const QUrlQuery query(url);
    // The first "path" item decides: if it is empty the answer is none, even when a later one has
    // a value. Decoding turns "%20" into a space.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name != QStringLiteral("path"))
            continue;
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace Quenlark

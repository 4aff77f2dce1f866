#pragma once
// The rules behind the workspace manager, free of any object: the recent
// folders list and its stored JSON form, and the folder a "quenlark-gui" URL
// names (the start-up folder and the environment map are in
// launch/StartupPaths.h).

#include "launch/StartupPaths.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>
#include <vector>

namespace Quenlark {

struct RecentWorkspace {
    QString path;          // resolved absolute path
    QString displayName;   // last path component, or the path itself
    double lastOpened = 0; // seconds since 1970
    bool operator==(const RecentWorkspace &) const = default;
};

using RecentWorkspaces = std::vector<RecentWorkspace>;

constexpr int maxRecentWorkspaces = 20;

// The stored form: a JSON array of {"path", "displayName", "lastOpened"},
// newest first. Anything that does not decode gives an empty list.
QByteArray encodeRecentWorkspaces(const RecentWorkspaces &recents);
RecentWorkspaces decodeRecentWorkspaces(const QByteArray &data);

// Moves or inserts `path` at the front with the time `now`, keeping at most 20.
void recordRecentWorkspace(RecentWorkspaces &recents, const QString &path, double now);

// The folder an open request names: a file URL's path, or the first "path"
// item of a "quenlark-gui:" URL's query; none for anything else.
std::optional<QString> workspacePathFromURL(const QUrl &url);

} // namespace Quenlark

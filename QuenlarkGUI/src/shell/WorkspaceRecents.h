#pragma once
// The rules behind the workspace manager, free of any object: the recent
// folders list and its stored JSON form, the start-up folder from the launch
// arguments and the environment, and the folder a "quenlark-gui" URL names.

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
using Environment = std::map<QString, QString>;

constexpr int maxRecentWorkspaces = 20;

// The stored form: a JSON array of {"path", "displayName", "lastOpened"},
// newest first. Anything that does not decode gives an empty list.
QByteArray encodeRecentWorkspaces(const RecentWorkspaces &recents);
RecentWorkspaces decodeRecentWorkspaces(const QByteArray &data);

// Moves or inserts `path` at the front with the time `now`, keeping at most 20.
void recordRecentWorkspace(RecentWorkspaces &recents, const QString &path, double now);

// A leading "~" (alone or before "/") expanded to the home directory.
QString expandTilde(const QString &path);

// The folder to open at start-up: QUENLARK_OPEN_WORKSPACE when not empty,
// else the first argument after the program that is neither an option with
// its value nor "YES"/"NO"; tilde-expanded, not resolved.
std::optional<QString> startupWorkspacePath(const QStringList &arguments, const Environment &environment);

// The folder an open request names: a file URL's path, or the first "path"
// item of a "quenlark-gui:" URL's query; none for anything else.
std::optional<QString> workspacePathFromURL(const QUrl &url);

// The process environment as a map.
Environment processEnvironment();

} // namespace Quenlark

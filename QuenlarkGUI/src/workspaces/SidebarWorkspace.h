#pragma once
// What the window's sidebar lists: one row per open tab (SidebarWorkspace),
// and the folder tree the terminal rows are filed into by the directory each
// belongs to (SidebarWorkspaceFolder, built by SidebarWorkspaceTreeBuilder).
// Folders are ordered by name as a file browser orders them, rows pinned
// first and then newest first. Plain values; pure apart from reading the home
// directory; any thread.

#include "workspaces/RunTabRecords.h"

#include "terminal/ExternalAgentKind.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace Quenlark {

enum class SidebarWorkspaceKind { run, terminal };

struct SidebarWorkspace {
    QString id;
    SidebarWorkspaceKind kind = SidebarWorkspaceKind::terminal;
    std::optional<QString> runId;
    std::optional<QString> terminalId;
    QString title;
    QString preview;
    QString timestamp; // already formatted for display
    QString group;
    TimePointMs sortDate{};
    bool isPinned = false;
    bool isArchived = false;
    bool isUnread = false;
    std::optional<QString> workingDirectory;
    std::optional<QString> sessionIdentifier;
    std::optional<ExternalAgentKind> agentKind;
    std::optional<QString> agentSessionId;
    std::optional<QString> folderPath;

    friend bool operator==(const SidebarWorkspace &, const SidebarWorkspace &) = default;
};

struct SidebarWorkspaceFolder {
    QString id; // always the path
    QString name;
    QString path;
    std::vector<SidebarWorkspaceFolder> folders;
    std::vector<SidebarWorkspace> workspaces;

    friend bool operator==(const SidebarWorkspaceFolder &, const SidebarWorkspaceFolder &) = default;
};

size_t qHash(const SidebarWorkspace &value, size_t seed = 0);
size_t qHash(const SidebarWorkspaceFolder &value, size_t seed = 0);

// A path in standard form: a leading "~" expanded to `home`, empty and "."
// components dropped, ".." resolved in absolute paths, no trailing "/".
QString standardizedPath(const QString &path, const QString &home);
// The order a file browser gives names: case-insensitive, runs of digits by
// their numeric value. Negative, zero or positive.
int localizedStandardCompare(const QString &a, const QString &b);
// Rows: pinned first, then newer sortDate first (stable).
void sortSidebarRows(std::vector<SidebarWorkspace> &rows);

class SidebarWorkspaceTreeBuilder {
public:
    struct MutableFolder {
        QString name;
        QString path;
        std::map<QString, MutableFolder> children;
        std::vector<SidebarWorkspace> workspaces;
    };

    // The top-level folders of the rows filed under `rootPath`, ordered by name.
    // `home` is the user's home directory (the process's when empty).
    static std::vector<SidebarWorkspaceFolder> build(const std::vector<SidebarWorkspace> &rows, const QString &rootPath,
                                                     const QString &home = {});
    // The folder names a row with folder `path` is filed under (never empty).
    static QStringList folderComponents(const QString &path, const QString &root, const QString &home = {});
    static void insert(const SidebarWorkspace &row, QStringList names, const QString &folderPath,
                       MutableFolder &folder);
    static SidebarWorkspaceFolder makeFolder(const MutableFolder &folder);
};

} // namespace Quenlark

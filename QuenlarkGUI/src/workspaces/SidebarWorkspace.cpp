#include "workspaces/SidebarWorkspace.h"

#include <QDir>

#include <algorithm>

namespace Quenlark {

namespace {

size_t hashOptional(const std::optional<QString> &text, size_t seed) {
    seed = qHashMulti(seed, quint8(text.has_value()));
    return text ? qHashMulti(seed, *text) : seed;
}

QStringList pieces(QStringView path) {
    QStringList result;
    for (const auto piece : path.split(u'/', Qt::SkipEmptyParts))
        result.append(piece.toString());
    return result;
}

// The last component of a path taken as a directory (empty for "/").
QString lastComponent(const QString &path) {
    const QStringList parts = pieces(path);
    return parts.isEmpty() ? QString() : parts.last();
}

QString withTrailingSlash(const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; }

QString homeOr(const QString &home) { return home.isEmpty() ? QDir::homePath() : home; }

} // namespace

size_t qHash(const SidebarWorkspace &value, size_t seed) {
    seed = qHashMulti(seed, value.id, int(value.kind));
    seed = hashOptional(value.runId, seed);
    seed = hashOptional(value.terminalId, seed);
    seed = qHashMulti(seed, value.title, value.preview, value.timestamp, value.group, epochMillis(value.sortDate),
                      quint8(value.isPinned), quint8(value.isArchived), quint8(value.isUnread));
    seed = hashOptional(value.workingDirectory, seed);
    seed = hashOptional(value.sessionIdentifier, seed);
    seed = qHashMulti(seed, quint8(value.agentKind.has_value()), value.agentKind ? int(*value.agentKind) : -1);
    seed = hashOptional(value.agentSessionId, seed);
    return hashOptional(value.folderPath, seed);
}

size_t qHash(const SidebarWorkspaceFolder &value, size_t seed) {
    seed = qHashMulti(seed, value.id, value.name, value.path, value.folders.size());
    for (const auto &folder : value.folders)
        seed = qHash(folder, seed);
    seed = qHashMulti(seed, value.workspaces.size());
    for (const auto &row : value.workspaces)
        seed = qHash(row, seed);
    return seed;
}

QString standardizedPath(const QString &path, const QString &home) {
    QString expanded = path;
    if (expanded == u"~" || expanded.startsWith(u"~/"))
        expanded = homeOr(home) + expanded.mid(1);
    const bool absolute = expanded.startsWith(u'/');
    QStringList kept;
    for (const QString &piece : pieces(expanded)) {
        if (piece == u".")
            continue;
        if (absolute && piece == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(piece);
    }
    if (absolute)
        return u'/' + kept.join(u'/');
    return kept.join(u'/');
}

int localizedStandardCompare(const QString &a, const QString &b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare the runs by value: drop leading zeros, then longer is larger.
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

void sortSidebarRows(std::vector<SidebarWorkspace> &rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const SidebarWorkspace &x, const SidebarWorkspace &y) {
        if (x.isPinned != y.isPinned)
            return x.isPinned;
        return x.sortDate > y.sortDate;
    });
}

std::vector<SidebarWorkspaceFolder> SidebarWorkspaceTreeBuilder::build(const std::vector<SidebarWorkspace> &rows,
                                                                       const QString &rootPath, const QString &home) {
    const QString homeDirectory = homeOr(home);
    const QString root = standardizedPath(rootPath, homeDirectory);
    MutableFolder top{QString(), root, {}, {}};
    for (const auto &row : rows) {
        const QString folder =
            standardizedPath(row.folderPath.value_or(row.workingDirectory.value_or(rootPath)), homeDirectory);
        insert(row, folderComponents(folder, root, homeDirectory), folder, top);
    }
    std::vector<SidebarWorkspaceFolder> result;
    result.reserve(top.children.size());
    for (const auto &[name, child] : top.children)
        result.push_back(makeFolder(child));
    std::stable_sort(result.begin(), result.end(),
                     [](const auto &x, const auto &y) { return localizedStandardCompare(x.name, y.name) < 0; });
    return result;
}

QStringList SidebarWorkspaceTreeBuilder::folderComponents(const QString &path, const QString &root,
                                                          const QString &home) {
    if (path == root) {
        const QString name = lastComponent(root);
        return {name.isEmpty() ? root : name};
    }
    const QString rootPrefix = withTrailingSlash(root);
    if (path.startsWith(rootPrefix)) {
        const QStringList rest = pieces(QStringView(path).mid(rootPrefix.size()));
        if (!rest.isEmpty())
            return rest;
        const QString name = lastComponent(path);
        return {name.isEmpty() ? path : name};
    }
    const QString homePrefix = withTrailingSlash(homeOr(home));
    if (path.startsWith(homePrefix))
        return QStringList{QStringLiteral("~")} + pieces(QStringView(path).mid(homePrefix.size()));
    const QStringList all = pieces(path);
    return all.isEmpty() ? QStringList{path} : all;
}

void SidebarWorkspaceTreeBuilder::insert(const SidebarWorkspace &row, QStringList names, const QString &folderPath,
                                         MutableFolder &folder) {
    if (names.isEmpty()) {
        folder.workspaces.push_back(row);
        return;
    }
    const QString head = names.takeFirst();
    auto found = folder.children.find(head);
    if (found == folder.children.end()) {
        const QString childPath =
            (folder.path.isEmpty() || folder.path == u"/") ? u'/' + head : folder.path + u'/' + head;
        found =
            folder.children.emplace(head, MutableFolder{head, names.isEmpty() ? folderPath : childPath, {}, {}}).first;
    }
    insert(row, std::move(names), folderPath, found->second);
}

SidebarWorkspaceFolder SidebarWorkspaceTreeBuilder::makeFolder(const MutableFolder &folder) {
    SidebarWorkspaceFolder result{folder.path, folder.name, folder.path, {}, folder.workspaces};
    result.folders.reserve(folder.children.size());
    for (const auto &[name, child] : folder.children)
        result.folders.push_back(makeFolder(child));
    std::stable_sort(result.folders.begin(), result.folders.end(),
                     [](const auto &x, const auto &y) { return localizedStandardCompare(x.name, y.name) < 0; });
    sortSidebarRows(result.workspaces);
    return result;
}

} // namespace Quenlark

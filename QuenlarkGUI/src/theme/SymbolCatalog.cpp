/*
 * Resolves a symbol name to an SVG path in two steps: a fixed table gives the theme's icon name,
 * then a ranked list of the theme's folders is probed for a file of that name. The folder list,
 * the files found and the names already logged are kept in function-local statics for the life of
 * the process, so a theme installed or changed while it runs is not noticed. The last two are
 * changed without a lock, which is why callers must stay on one thread.
 */
#include "theme/SymbolCatalog.h"

#include "foundation/CategoryLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <utility>
#include <vector>

namespace Quenlark {

namespace {

// Symbol name -> Breeze icon name. Add a row for each new symbol.
constexpr std::pair<const char *, const char *> symbolTable[] = {
    {"archivebox", "application-x-archive"},
    {"arrow.clockwise", "view-refresh"},
    {"arrow.clockwise.circle", "view-refresh"},
    {"arrow.down.to.line", "download"},
    {"arrow.right", "arrow-right"},
    {"arrow.triangle.2.circlepath", "view-refresh"},
    {"arrow.triangle.branch", "vcs-branch"},
    {"arrow.triangle.merge", "vcs-merge"},
    {"arrow.trianglehead.branch", "vcs-branch"},
    {"arrow.turn.down.right", "go-jump"},
    {"arrow.uturn.left.circle", "edit-undo"},
    {"arrow.up", "arrow-up"},
    {"arrow.up.left.and.arrow.down.right", "view-fullscreen"},
    {"arrow.up.right.square", "document-open"},
    {"arrowshape.split.3.right", "split"},
    {"arrowshape.turn.up.right.circle.fill", "media-skip-forward"},
    {"arrowtriangle.right.fill", "go-next"},
    {"bell", "notifications"},
    {"bolt", "flash"},
    {"bolt.circle", "flash"},
    {"bolt.circle.fill", "flash"},
    {"bolt.horizontal.circle", "flash"},
    {"brain", "tools-wizard"},
    {"bubble.right", "dialog-messages"},
    {"camera", "camera-photo"},
    {"camera.fill", "camera-photo"},
    {"chart.bar", "view-statistics"},
    {"checkmark", "checkmark"},
    {"checkmark.circle", "dialog-ok"},
    {"checkmark.circle.fill", "dialog-ok"},
    {"checkmark.icloud.fill", "cloud-upload"},
    {"checkmark.seal.fill", "checkmark"},
    {"checkmark.shield", "security-high"},
    {"checkmark.shield.fill", "security-high"},
    {"chevron.down", "go-down"},
    {"chevron.left", "go-previous"},
    {"chevron.right", "go-next"},
    {"circle", "draw-circle"},
    {"circle.dashed", "draw-halfcircle3"},
    {"circle.fill", "media-record"},
    {"circle.grid.cross", "view-grid"},
    {"clock", "clock"},
    {"clock.arrow.circlepath", "backup"},
    {"clock.arrow.trianglehead.counterclockwise.rotate.90", "backup"},
    {"clock.badge.exclamationmark", "chronometer"},
    {"clock.fill", "clock"},
    {"cloud.fill", "cloud-download"},
    {"cursorarrow.click.2", "input-mouse"},
    {"desktopcomputer", "computer"},
    {"doc.badge.exclamationmark", "dialog-warning"},
    {"doc.fill", "document-new"},
    {"doc.on.clipboard", "edit-paste"},
    {"doc.on.doc", "edit-copy"},
    {"doc.text", "document-new"},
    {"doc.text.below.ecg", "view-list-details"},
    {"doc.text.magnifyingglass", "document-preview"},
    {"dot.radiowaves.left.and.right", "network-wireless"},
    {"ellipsis.circle", "overflow-menu"},
    {"exclamationmark.circle", "tools-report-bug"},
    {"exclamationmark.circle.fill", "emblem-important-symbolic"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"eye", "view-visible"},
    {"eye.slash", "view-hidden"},
    {"folder", "folder"},
    {"folder.badge.plus", "folder-new"},
    {"folder.fill", "folder"},
    {"gearshape", "configure"},
    {"globe", "globe"},
    {"hammer", "run-build"},
    {"hammer.circle.fill", "run-build"},
    {"hammer.fill", "run-build"},
    {"hourglass", "chronometer"},
    {"house", "go-home"},
    {"icloud.and.arrow.down", "cloud-download"},
    {"icloud.and.arrow.down.fill", "cloud-download"},
    {"icloud.slash", "network-disconnect"},
    {"info.circle", "help-about"},
    {"info.circle.fill", "help-about"},
    {"keyboard", "input-keyboard"},
    {"line.3.horizontal.decrease.circle", "view-filter"},
    {"link", "link"},
    {"list.bullet.rectangle", "view-list-details"},
    {"list.number", "format-list-ordered"},
    {"lock.shield.fill", "security-high"},
    {"magnifyingglass", "search"},
    {"message", "mail-message"},
    {"minus.circle", "process-stop"},
    {"minus.circle.fill", "list-remove"},
    {"pause.circle.fill", "media-playback-pause"},
    {"pause.fill", "media-playback-pause"},
    {"pencil.circle.fill", "document-edit"},
    {"person.2", "system-users"},
    {"person.crop.circle.badge.xmark", "im-user"},
    {"person.crop.square", "user-identity"},
    {"pin.fill", "pin"},
    {"play.circle", "media-playback-start"},
    {"play.circle.fill", "media-playback-start"},
    {"play.fill", "media-playback-start"},
    {"plus", "list-add"},
    {"plus.circle", "list-add"},
    {"plus.square.on.square", "window-duplicate"},
    {"point.3.connected.trianglepath.dotted", "vcs-commit"},
    {"point.3.filled.connected.trianglepath.dotted", "vcs-merge"},
    {"puzzlepiece", "plugins"},
    {"questionmark.circle", "paint-unknown"},
    {"questionmark.circle.fill", "paint-unknown"},
    {"questionmark.square.dashed", "question"},
    {"rectangle.3.group", "object-group"},
    {"rectangle.on.rectangle.slash", "edit-none"},
    {"rectangle.stack", "view-list-icons"},
    {"repeat", "media-playlist-repeat"},
    {"shield.lefthalf.filled", "security-medium"},
    {"sidebar.right", "view-split-left-right"},
    {"slash.circle.fill", "process-stop"},
    {"smallcircle.filled.circle", "media-record"},
    {"sparkles", "tools-wizard"},
    {"square.and.arrow.up", "document-export"},
    {"square.grid.2x2", "view-grid"},
    {"square.grid.3x1.folder.badge.plus", "object-columns"},
    {"square.stack.3d.forward.dottedline", "dialog-layers"},
    {"stethoscope", "tools-report-bug"},
    {"stop.circle.fill", "media-playback-stop"},
    {"stop.fill", "media-playback-stop"},
    {"switcher.row.delete", "edit-delete"},
    {"tablecells", "dialog-rows-and-columns"},
    {"terminal", "akonadiconsole"},
    {"terminal.fill", "akonadiconsole"},
    {"text.bubble", "dialog-messages"},
    {"ticket", "tag"},
    {"timer", "chronometer"},
    {"tray", "mail-folder-inbox"},
    {"trash", "edit-delete"},
    {"waveform.path", "office-chart-line"},
    {"wifi.exclamationmark", "network-wireless-signal-weak"},
    {"wifi.slash", "network-wireless-disconnected"},
    {"wrench", "tools"},
    {"wrench.and.screwdriver", "tools"},
    {"xmark", "window-close"},
    {"xmark.circle.fill", "dialog-cancel"},
};

// The installed theme's folders where icons are looked up: under each
// context (actions, places, ...) its size folders, the 16-pixel drawings
// (made for small sizes) first, then larger ones, then any other. Read once;
// icons are then found by name without reading the theme's thousands of files.
const QStringList &themeFolders() {
    // The lambda runs on the first call only, and callers get a reference to that one list. An
    // empty result is kept too, so without a theme every later lookup simply finds no folder to
    // probe.
    static const QStringList folders = [] {
        const QStringList preference{"16", "22", "24", "32", "48", "64"};
        // The themes are alternatives and are never mixed: the first one with any size folder
        // supplies the whole list. An icon absent from the dark theme is therefore not looked for
        // in the light one.
        for (const QString &theme : {QStringLiteral("breeze-dark"), QStringLiteral("breeze")}) {
            // Gives the first match among the generic data directories, the user's own ahead of
            // the system's, or an empty string when none has this theme.
            const QString root = QStandardPaths::locate(QStandardPaths::GenericDataLocation, "icons/" + theme,
                                                        QStandardPaths::LocateDirectory);
            if (root.isEmpty())
                continue;
            // Pairs of rank and folder path, where a lower rank is searched earlier.
            std::vector<std::pair<qsizetype, QString>> ranked;
            const QDir themeDir(root);
            for (const QString &context : themeDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                const QDir contextDir(themeDir.filePath(context));
                for (const QString &size : contextDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                    // The rank is the position in the preference list: "16" gets 0 and "24" gets
                    // 2. A folder name outside the list, such as "symbolic", gives -1 and is
                    // ranked 6, behind all the listed sizes.
                    const qsizetype index = preference.indexOf(size);
                    ranked.emplace_back(index < 0 ? preference.size() : index, contextDir.filePath(size));
                }
            }
            // A theme directory without size folders counts as not installed, so the next theme
            // gets its turn.
            if (ranked.empty())
                continue;
            // Sorting by rank alone puts the 16-pixel folders of all contexts ahead of any
            // 22-pixel one. The sort must be stable: folders of equal rank keep the alphabetical
            // order of their contexts, so an icon name present in two contexts resolves to the
            // same file on each run.
            std::stable_sort(ranked.begin(), ranked.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            QStringList result;
            // The trailing slash lets the lookup append the bare file name directly.
            for (auto &[rank, folder] : ranked)
                result.append(folder + u'/');
            return result;
        }
        // Reached when neither theme is installed with size folders.
        return QStringList();
    }();
    return folders;
}

// The SVG of a theme icon, looked up once per name.
std::optional<QString> themeFile(const QString &name) {
    // Keyed by icon name, not symbol, so symbols that share an icon, such as "bolt" and
    // "bolt.circle", share one entry. The value is optional so that a failed search is remembered
    // as well.
    static QHash<QString, std::optional<QString>> found;
    // A hit may hold an empty optional: that means searched before and not there, and it spares
    // probing each folder again.
    if (const auto it = found.constFind(name); it != found.constEnd())
        return *it;
    std::optional<QString> file;
    for (const QString &folder : themeFolders()) {
        const QString path = folder + name + QStringLiteral(".svg");
        // The first folder that has the file wins, so the order of the folder list decides which
        // size is used. A symbolic link to a file counts; a dangling one does not.
        if (QFileInfo(path).isFile()) {
            file = path;
            break;
        }
    }
    found.insert(name, file);
    return file;
}

// Warns about a symbol the first time it has no icon and stays silent after that, since the same
// name may be asked for again each time an icon is set.
void logMissingOnce(const QString &symbol) {
    static QSet<QString> logged;
    if (logged.contains(symbol))
        return;
    logged.insert(symbol);
    CategoryLogger::ui().log(LogLevel::warning, "No icon for symbol", LogMetadata{{"symbol", symbol.toStdString()}});
}

} // namespace

// Scans the table from the top and compares whole names, case included: "bell" matches, "Bell" and
// "bell.fill" do not. If a name were listed twice, the first row would win. No file is looked up
// here, so a result does not mean that the icon is installed.
std::optional<QString> themeIconForSymbol(const QString &symbol) {
    for (const auto &[name, icon] : symbolTable)
        if (symbol == QLatin1String(name))
            return QString::fromLatin1(icon);
    return std::nullopt;
}

// Joins the two lookups. A symbol absent from the table and one whose icon has no file end the
// same way, with one warning and no value, so the caller cannot tell them apart.
std::optional<QString> symbolIconFile(const QString &symbol) {
    const auto icon = themeIconForSymbol(symbol);
    if (icon) {
        if (auto file = themeFile(*icon))
            return file;
    }
    // Logged under the symbol rather than the icon name: two symbols that share a missing icon
    // give two warnings.
    logMissingOnce(symbol);
    return std::nullopt;
}

// Builds a new list on each call, in table order, whether or not the icons are installed.
QStringList knownSymbols() {
    QStringList names;
    for (const auto &[name, icon] : symbolTable)
        names.append(QString::fromLatin1(name));
    return names;
}

} // namespace Quenlark

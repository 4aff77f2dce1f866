/*
 * Turns the settings file into a table of overrides and swaps it in under a lock, so that lookups
 * from other threads see either the old table or the new one. A load runs from reload through
 * loadOverrides to parseShortcutOverrides, which knows nothing of files and hands its complaints
 * to a callback. Only a text that fails to parse comes back as an error, and only then does the
 * old table stay. The watcher's signals first renew the watches and then reload, and signals to
 * the outside go out after the lock is released.
 */
#include "commands/KeyboardShortcutSettingsFileStore.h"

#include "foundation/CategoryLogger.h"
#include "foundation/UserFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Quenlark {

namespace {

constexpr std::string_view logPrefix = "[KeyboardShortcutSettingsFileStore] ";

void logLine(const std::string &text) { CategoryLogger::ui().log(LogLevel::warning, std::string(logPrefix) + text); }

// "line L, column C: <reason>" of a parse error: the place counted from the
// parser's byte offset (1-based, one past the end at a truncated text), the
// reason as the parser words it without its prefixes.
std::string shortcutFilePlace(const QByteArray &contents, std::size_t offset) {
    // Clamped so that the loop below never reads past the end of the text.
    offset = std::min<std::size_t>(offset, std::size_t(contents.size()));
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (contents[qsizetype(i)] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

std::string shortcutFileParseProblem(const QByteArray &contents, const nlohmann::json::parse_error &error) {
    // The parser counts bytes from 1 and the place is computed from 0; a byte of 0 stays at the
    // start of the text.
    const std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
    std::string reason = error.what();
    // The search for the colon starts at "parse error" and so passes over whatever stands before
    // it. Each cut is made only when its marker is found, so a message worded otherwise is kept
    // whole.
    if (const auto at = reason.find("parse error"); at != std::string::npos)
        if (const auto colon = reason.find(": ", at); colon != std::string::npos)
            reason.erase(0, colon + 2);
    // "syntax error while parsing object key - unexpected end of input; ...":
    // what was found and expected is the part a reader acts on.
    if (reason.starts_with("syntax error"))
        if (const auto dash = reason.find(" - "); dash != std::string::npos)
            reason.erase(0, dash + 3);
    return shortcutFilePlace(contents, offset) + ": " + reason;
}

// A number too large for any number type ("1e400") is refused by the parser
// with an out-of-range error, which carries no offset but the number's text:
// the place is where that text first stands.
std::string shortcutFileRangeProblem(const QByteArray &contents, const nlohmann::json::exception &error) {
    std::string reason = error.what();
    if (reason.starts_with("[json.exception."))
        if (const auto close = reason.find("] "); close != std::string::npos)
            reason.erase(0, close + 2);
    std::size_t offset = 0;
    const auto open = reason.find('\'');
    const auto end = reason.rfind('\'');
    // At least one character must stand between the quotes. For '1e400' the substring is the five
    // characters between them.
    if (open != std::string::npos && end > open + 1) {
        const QByteArray number = QByteArray::fromStdString(reason.substr(open + 1, end - open - 1));
        if (const auto at = contents.indexOf(number); at >= 0)
            offset = std::size_t(at);
    }
    return shortcutFilePlace(contents, offset) + ": " + reason;
}

} // namespace

KeyboardShortcutSettingsFileStore::KeyboardShortcutSettingsFileStore(const QString &settingsFilePath, bool watch,
                                                                     QObject *parent)
    : QObject(parent), m_path(settingsFilePath) {
    ensureSettingsDirectory();
    // The first load runs before the watcher exists and without notifying; callers read its result
    // through override or loadProblem.
    reload(false);
    if (watch) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
            // The watch is renewed before the file is read. In the other order, a save between the
            // read and the new watch could go unnoticed and leave an old table in force.
            rearmWatch();
            reload(true);
        });
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
            rearmWatch();
            reload(true);
        });
        rearmWatch();
    }
}

KeyboardShortcutSettingsFileStore::~KeyboardShortcutSettingsFileStore() = default;

QString KeyboardShortcutSettingsFileStore::defaultSettingsFilePath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path counts as unset, so the result does not depend on the working directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/quenlark/settings.json");
}

std::optional<StoredShortcut> KeyboardShortcutSettingsFileStore::override(ShortcutAction action) const {
    std::lock_guard lock(m_stateLock);
    const auto it = m_overrides.find(action);
    if (it == m_overrides.end())
        return std::nullopt;
    // A copy made under the lock; a reference into the map could dangle once reload replaces the
    // table.
    return it->second;
}

ShortcutOverrides KeyboardShortcutSettingsFileStore::overrides() const {
    std::lock_guard lock(m_stateLock);
    return m_overrides;
}

void KeyboardShortcutSettingsFileStore::ensureSettingsDirectory() const {
    const QString directory = QFileInfo(m_path).absolutePath();
    // Anything of that name counts, even a plain file; its permissions are left alone.
    if (QFileInfo::exists(directory))
        return;
    // mkpath also makes missing parents, but only the last directory gets its mode set here,
    // whatever the umask. When mkpath fails, the permissions are not tried.
    const bool made =
        QDir().mkpath(directory) &&
        QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    if (!made)
        logLine("failed to create settings directory " + directory.toStdString() + ": could not create directory");
}

std::expected<ShortcutOverrides, QString> KeyboardShortcutSettingsFileStore::loadOverrides() const {
    // Read on the GUI thread: a FIFO or a huge file in its place must not stall it.
    auto read = readUserFile(m_path, maxSettingsFileBytes);
    if (!read) {
        // A missing file is an ordinary state and is not logged.
        if (read.error().kind != UserFileError::Kind::missing)
            logLine("failed to load " + m_path.toStdString() + ": " + read.error().description().toStdString() +
                    (read.error().kind == UserFileError::Kind::tooLarge ? "; at most 1 MiB is read" : ""));
        // An empty table rather than an error: reload then drops the earlier overrides, whereas an
        // error would keep them.
        return ShortcutOverrides{};
    }
    auto parsed = parseShortcutOverrides(*read, [](const std::string &problem) { logLine(problem); });
    if (!parsed) {
        logLine("failed to load " + m_path.toStdString() + ": " + parsed.error());
        return std::unexpected(QString::fromStdString(parsed.error()));
    }
    return std::move(*parsed);
}

std::expected<ShortcutOverrides, std::string>
parseShortcutOverrides(const QByteArray &contents, const std::function<void(const std::string &)> &report) {
    ShortcutOverrides table;
    // The parser would reject an empty text, so it is answered here. A text of blanks alone does
    // reach the parser and fails.
    if (contents.isEmpty())
        return table;
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(contents.begin(), contents.end());
    } catch (const nlohmann::json::parse_error &error) {
        return std::unexpected(shortcutFileParseProblem(contents, error));
    } catch (const nlohmann::json::exception &error) {
        return std::unexpected(shortcutFileRangeProblem(contents, error));
    }
    // An array passes but can hold no "shortcuts", so it yields an empty table. A bare value such
    // as 42 is an error, and reload then keeps the old table.
    if (!(document.is_object() || document.is_array()))
        return std::unexpected(std::string("the file is not a JSON object or array"));
    if (!document.is_object())
        return table;
    const auto shortcuts = document.find("shortcuts");
    if (shortcuts == document.end() || !shortcuts->is_object())
        return table;

    // Filled from "bindings" first, so that a direct member of the same name overwrites it. This
    // happens before any check: an invalid direct member still hides a valid one under "bindings".
    // The map sorts by name, so the "first" bad entry reported is the first in name order, not in
    // the file.
    std::map<std::string, nlohmann::json> entries;
    if (const auto bindings = shortcuts->find("bindings"); bindings != shortcuts->end() && bindings->is_object()) {
        for (const auto &[name, value] : bindings->items())
            entries[name] = value;
    }
    for (const auto &[name, value] : shortcuts->items()) {
        if (name != "bindings")
            entries[name] = value;
    }
    // Bad entries are counted and reported once per load, whatever their number.
    std::size_t unknown = 0, invalid = 0;
    std::string firstUnknown, firstInvalid;
    for (const auto &[name, value] : entries) {
        const auto action = ShortcutActions::fromId(name);
        if (!action) {
            if (unknown++ == 0)
                firstUnknown = name;
            continue;
        }
        // Stays empty for a value that is not an object, which is then counted as invalid just
        // like a binding that fails to parse or normalize.
        std::optional<StoredShortcut> binding;
        if (value.is_object())
            binding = StoredShortcut::fromJson(value);
        if (binding)
            binding = normalizedShortcut(*action, *binding);
        if (!binding) {
            if (invalid++ == 0)
                firstInvalid = name;
            continue;
        }
        table[*action] = *binding;
    }
    if (unknown == 1)
        report("ignoring unknown shortcut action '" + firstUnknown + "'");
    else if (unknown > 1)
        report("ignoring " + std::to_string(unknown) + " unknown shortcut actions (the first: '" + firstUnknown + "')");
    if (invalid == 1)
        report("ignoring invalid shortcut binding for '" + firstInvalid + "'");
    else if (invalid > 1)
        report("ignoring invalid shortcut bindings for " + std::to_string(invalid) + " actions (the first: '" +
               firstInvalid + "')");
    return table;
}

void KeyboardShortcutSettingsFileStore::reload(bool notify) {
    ShortcutOverrides previous;
    {
        // Held only for the copy, so lookups on other threads do not wait for the file to be read.
        std::lock_guard lock(m_stateLock);
        previous = m_overrides;
    }
    auto loaded = loadOverrides();
    if (!loaded) {
        // The last good table stays: a half-saved file must not drop every binding.
        const bool told = loaded.error() == m_loadProblem;
        m_loadProblem = loaded.error();
        if (!told)
            emit loadFailed(m_loadProblem);
        return;
    }
    // Clearing it lets the same problem be announced again if it returns after a good load.
    m_loadProblem.clear();
    // Must come before the move below, which empties the loaded table.
    const bool changed = *loaded != previous;
    {
        std::lock_guard lock(m_stateLock);
        m_overrides = std::move(*loaded);
    }
    // Emitted with the lock released: a directly connected slot may call override, which takes the
    // same non-recursive mutex and would deadlock.
    if (notify && changed)
        emit overridesChanged();
}

void KeyboardShortcutSettingsFileStore::rearmWatch() {
    if (!m_watcher)
        return;
    // A watch follows an inode: after a write-and-rename the old watch sees
    // nothing more, so the file is watched afresh on every change, and the
    // directory stays watched for a delete and a re-creation.
    const QString directory = QFileInfo(m_path).absolutePath();
    // Removed first because addPath does nothing for a path already in the list, which would leave
    // the watch on the old inode.
    if (m_watcher->files().contains(m_path))
        m_watcher->removePath(m_path);
    // While the file is missing, the directory's watch leads back here once it is created.
    if (QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
    if (QFileInfo::exists(directory) && !m_watcher->directories().contains(directory))
        m_watcher->addPath(directory);
}

} // namespace Quenlark

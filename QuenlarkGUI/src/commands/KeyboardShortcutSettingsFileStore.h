#pragma once
// KeyboardShortcutSettingsFileStore: the bindings of the hand-edited file
// $XDG_CONFIG_HOME/quenlark/settings.json (default ~/.config/quenlark), kept
// current while the application runs. The file's "shortcuts" object maps
// action ids to bindings, directly or under "bindings" (a direct member wins).
// Bad entries are skipped and reported in one log line per kind and load (with
// their count); a missing or empty file means no overrides, and so does
// anything but a regular file of at most 1 MiB (with one warning), which is
// refused without blocking. A file that does not parse (an editor's half-saved
// text) leaves the last good overrides in force and is reported with the
// parser's line and column, in the log and through loadFailed.
//
// Watching: the file while it exists and its directory always, so an editor's
// write-and-rename, a delete and a re-creation are all followed. Every change
// reloads the table; overridesChanged is emitted only when it differs.
// Lookups (override) may come from any thread; loading and watching run on
// the thread that owns the store.

#include "commands/ShortcutAction.h"
#include "commands/StoredShortcut.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

class QFileSystemWatcher;

namespace Quenlark {

using ShortcutOverrides = std::map<ShortcutAction, StoredShortcut>;

// The overrides of a settings file's text: its "shortcuts" object (and the
// "bindings" object in it). Unknown actions and invalid bindings are left out
// and reported once per kind. A text that does not parse fails with the
// parser's place and reason ("line 3, column 1: unexpected end of input;
// expected string literal"); one that parses
// to something else than an object or array fails with "the file is not a
// JSON object or array".
std::expected<ShortcutOverrides, std::string>
parseShortcutOverrides(const QByteArray &contents, const std::function<void(const std::string &)> &report);

class KeyboardShortcutSettingsFileStore : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxSettingsFileBytes = 1024 * 1024;

    // Creates the directory when missing, loads the file once (no signal) and,
    // when `watch` is set, starts watching.
    explicit KeyboardShortcutSettingsFileStore(const QString &settingsFilePath, bool watch = true,
                                               QObject *parent = nullptr);
    ~KeyboardShortcutSettingsFileStore() override;

    // $XDG_CONFIG_HOME/quenlark/settings.json, or ~/.config/quenlark/settings.json.
    static QString defaultSettingsFilePath();

    QString settingsFilePath() const { return m_path; }
    std::optional<StoredShortcut> override(ShortcutAction action) const;
    ShortcutOverrides overrides() const;

    // Creates the file's directory (mode 0755) when nothing exists there.
    void ensureSettingsDirectory() const;
    // Reads the file into a table of overrides (no lock taken); fails with
    // the reason when the file is there but does not parse.
    std::expected<ShortcutOverrides, QString> loadOverrides() const;
    // Loads the file and replaces the table (a file that does not parse keeps
    // it); with `notify`, emits overridesChanged when the table changed.
    void reload(bool notify);

    // Why the last load kept the previous table ("line 3, column 1: ..."),
    // empty after a load that succeeded. Main thread.
    QString loadProblem() const { return m_loadProblem; }

signals:
    void overridesChanged();
    // A load found the file broken, for another reason than the load before
    // it (so one broken save is told once, however often it is reloaded).
    void loadFailed(const QString &problem);

private:
    void rearmWatch();

    QString m_path;
    mutable std::mutex m_stateLock; // guards m_overrides
    ShortcutOverrides m_overrides;
    QString m_loadProblem;
    QFileSystemWatcher *m_watcher = nullptr;
};

} // namespace Quenlark

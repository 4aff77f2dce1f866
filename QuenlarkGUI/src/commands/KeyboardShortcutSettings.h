#pragma once
// KeyboardShortcutSettings: the effective binding of every action, layered
// strongest first: the settings file, the user's saved binding
// ("shortcut.<id>" in AppSettings, the binding's JSON), the built-in default.
// Saves and resets the user's bindings, announces every change (didChange and
// a rising revision that views bind to), and logs colliding bindings once per
// distinct set of conflicts. Main thread.

#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "commands/ShortcutAction.h"
#include "commands/ShortcutKeyMap.h"
#include "commands/StoredShortcut.h"

#include <QObject>
#include <QPointer>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

class AppSettings;

class KeyboardShortcutSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint64 revision READ revision NOTIFY revisionChanged)

public:
    // `fileStore` may be null (no settings file).
    KeyboardShortcutSettings(AppSettings &settings, KeyboardShortcutSettingsFileStore *fileStore,
                             QObject *parent = nullptr);

    StoredShortcut shortcut(ShortcutAction action) const;
    // True when the settings file binds the action.
    bool isManagedByFile(ShortcutAction action) const;
    void save(const StoredShortcut &shortcut, ShortcutAction action);
    void reset(ShortcutAction action);
    // Reports conflicts, then announces the change (no action: the file changed).
    void postDidChange(std::optional<ShortcutAction> action);

    // Logs "Keyboard shortcut conflicts detected" when the set of conflicting
    // bindings is non-empty and differs from the last one logged; returns
    // whether it logged.
    bool logConflicts();
    // The conflict descriptions of the bindings in force in both focuses,
    // with this platform's key names, sorted.
    std::vector<std::string> conflictDescriptions() const;
    // The keys of every action in each focus, from the bindings in force.
    ShortcutKeyMap keyMap() const;

    quint64 revision() const { return m_revision; }
    KeyboardShortcutSettingsFileStore *fileStore() const { return m_fileStore; }

signals:
    // The id of the action that changed; empty after a settings-file reload.
    void didChange(const QString &actionId);
    void revisionChanged();

private:
    static QString settingsKey(ShortcutAction action);

    AppSettings &m_settings;
    QPointer<KeyboardShortcutSettingsFileStore> m_fileStore;
    quint64 m_revision = 0;
    std::mutex m_conflictLock; // guards m_lastConflictSignature
    std::string m_lastConflictSignature;
};

} // namespace Quenlark

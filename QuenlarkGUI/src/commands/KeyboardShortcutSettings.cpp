/*
 * Every lookup goes through shortcut, which asks the file store, then the saved JSON, then the
 * default, and keeps no cache. The key map and the conflict check use the same lookup, so they see
 * a write as soon as it is stored. Saves, resets and file reloads all end in postDidChange, which
 * checks conflicts, raises the revision and then emits both signals.
 */
#include "commands/KeyboardShortcutSettings.h"

#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "foundation/AppSettings.h"
#include "foundation/CategoryLogger.h"

namespace Quenlark {

KeyboardShortcutSettings::KeyboardShortcutSettings(AppSettings &settings, KeyboardShortcutSettingsFileStore *fileStore,
                                                   QObject *parent)
    : QObject(parent), m_settings(settings), m_fileStore(fileStore) {
    if (fileStore) {
        // One reload can change several bindings at once, so no single action is named.
        connect(fileStore, &KeyboardShortcutSettingsFileStore::overridesChanged, this,
                [this] { postDidChange(std::nullopt); });
    }
}

QString KeyboardShortcutSettings::settingsKey(ShortcutAction action) {
    return QStringLiteral("shortcut.") + QString::fromUtf8(shortcutActionId(action));
}

StoredShortcut KeyboardShortcutSettings::shortcut(ShortcutAction action) const {
    if (m_fileStore) {
        // Returned as it stands, because parseShortcutOverrides has already normalized it.
        if (auto fileBinding = m_fileStore->override(action))
            return *fileBinding;
    }
    const QByteArray data = m_settings.dataValue(settingsKey(action));
    if (!data.isEmpty()) {
        // Saved text that does not parse, or that normalizes to nothing, falls through to the
        // default.
        if (const auto stored = StoredShortcut::fromJsonText(std::string_view(data.constData(), data.size()))) {
            if (auto normalized = normalizedShortcut(action, *stored))
                return *normalized;
        }
    }
    return defaultShortcut(action);
}

bool KeyboardShortcutSettings::isManagedByFile(ShortcutAction action) const {
    return m_fileStore && m_fileStore->override(action).has_value();
}

void KeyboardShortcutSettings::save(const StoredShortcut &binding, ShortcutAction action) {
    // The file's binding would win anyway, so the save is dropped without a signal.
    if (isManagedByFile(action))
        return;
    const auto normalized = normalizedShortcut(action, binding);
    if (!normalized)
        return;
    // Stored before the announcement, since the conflict check reads the bindings back.
    m_settings.setValue(settingsKey(action), QByteArray::fromStdString(normalized->toJsonText()));
    postDidChange(action);
}

void KeyboardShortcutSettings::reset(ShortcutAction action) {
    // Removes only the user's binding; one from the file stays in force.
    m_settings.remove(settingsKey(action));
    postDidChange(action);
}

void KeyboardShortcutSettings::postDidChange(std::optional<ShortcutAction> action) {
    logConflicts();
    ++m_revision;
    emit didChange(action ? QString::fromUtf8(shortcutActionId(*action)) : QString());
    emit revisionChanged();
}

ShortcutKeyMap KeyboardShortcutSettings::keyMap() const {
    return ShortcutKeyMap([this](ShortcutAction action) { return shortcut(action); });
}

std::vector<std::string> KeyboardShortcutSettings::conflictDescriptions() const {
    return keyMap().conflictDescriptions();
}

bool KeyboardShortcutSettings::logConflicts() {
    const std::vector<std::string> descriptions = conflictDescriptions();
    std::string signature;
    std::string joined;
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        signature += (i ? "|" : "") + descriptions[i];
        joined += (i ? "; " : "") + descriptions[i];
    }
    {
        std::lock_guard lock(m_conflictLock);
        // An empty set keeps the last signature, so a conflict that goes away and returns
        // unchanged is not logged again.
        if (signature.empty() || signature == m_lastConflictSignature)
            return false;
        m_lastConflictSignature = signature;
    }
    CategoryLogger::ui().log(LogLevel::warning, "Keyboard shortcut conflicts detected",
                             LogMetadata{{"conflict", joined}});
    return true;
}

} // namespace Quenlark

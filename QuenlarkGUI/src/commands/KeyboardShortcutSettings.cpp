#include "commands/KeyboardShortcutSettings.h"

#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "foundation/AppSettings.h"
#include "foundation/CategoryLogger.h"

#include <algorithm>
#include <map>

namespace Quenlark {

std::string describeShortcutConflict(const std::string &displayText, std::vector<ShortcutAction> actions) {
    std::vector<std::string> ids;
    for (ShortcutAction action : actions)
        ids.emplace_back(shortcutActionId(action));
    std::sort(ids.begin(), ids.end());
    std::string text = displayText + ": ";
    for (std::size_t i = 0; i < ids.size(); ++i)
        text += (i ? "," : "") + ids[i];
    return text;
}

KeyboardShortcutSettings::KeyboardShortcutSettings(AppSettings &settings, KeyboardShortcutSettingsFileStore *fileStore,
                                                   QObject *parent)
    : QObject(parent), m_settings(settings), m_fileStore(fileStore) {
    if (fileStore) {
        connect(fileStore, &KeyboardShortcutSettingsFileStore::overridesChanged, this,
                [this] { postDidChange(std::nullopt); });
    }
}

QString KeyboardShortcutSettings::settingsKey(ShortcutAction action) {
    return QStringLiteral("shortcut.") + QString::fromUtf8(shortcutActionId(action));
}

StoredShortcut KeyboardShortcutSettings::shortcut(ShortcutAction action) const {
    if (m_fileStore) {
        if (auto fileBinding = m_fileStore->override(action))
            return *fileBinding;
    }
    const QByteArray data = m_settings.dataValue(settingsKey(action));
    if (!data.isEmpty()) {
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
    if (isManagedByFile(action))
        return;
    const auto normalized = normalizedShortcut(action, binding);
    if (!normalized)
        return;
    m_settings.setValue(settingsKey(action), QByteArray::fromStdString(normalized->toJsonText()));
    postDidChange(action);
}

void KeyboardShortcutSettings::reset(ShortcutAction action) {
    m_settings.remove(settingsKey(action));
    postDidChange(action);
}

void KeyboardShortcutSettings::postDidChange(std::optional<ShortcutAction> action) {
    logConflicts();
    ++m_revision;
    emit didChange(action ? QString::fromUtf8(shortcutActionId(*action)) : QString());
    emit revisionChanged();
}

std::vector<std::string> KeyboardShortcutSettings::conflictDescriptions() const {
    std::map<std::string, std::vector<ShortcutAction>> groups;
    for (ShortcutAction action : ShortcutActions::allCases()) {
        if (isChordPrefixAction(action))
            continue;
        const StoredShortcut binding = shortcut(action);
        groups[isNumberedAction(action) ? binding.numberedDisplayString() : binding.displayString()].push_back(action);
    }
    std::vector<std::string> descriptions;
    for (const auto &[text, actions] : groups) {
        if (actions.size() >= 2)
            descriptions.push_back(describeShortcutConflict(text, actions));
    }
    std::sort(descriptions.begin(), descriptions.end());
    return descriptions;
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
        if (signature.empty() || signature == m_lastConflictSignature)
            return false;
        m_lastConflictSignature = signature;
    }
    CategoryLogger::ui().log(LogLevel::warning, "Keyboard shortcut conflicts detected",
                             LogMetadata{{"conflict", joined}});
    return true;
}

} // namespace Quenlark

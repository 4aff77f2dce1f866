#pragma once
// AppSettings: the one accessor of the user's preferences, over the
// application's QSettings store (INI in $XDG_CONFIG_HOME/Quenlark/). Readers
// ask at each use and never cache a value; an absent key reads as its default.
// Writes made through this object are announced with valueChanged, so views
// bound to a key follow every writer. The changes of one turn of the event
// loop are written together after it; a write that fails is announced with
// saveFinished and tried again with the next change. Main thread only.

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace Quenlark {

// The keys of the settings screen and their defaults.
namespace SettingsKey {
inline constexpr char vimModeEnabled[] = "settings.vimModeEnabled";
inline constexpr char developerToolsEnabled[] = "settings.developerToolsEnabled";
inline constexpr char guiControlSidebarEnabled[] = "settings.guiControlSidebarEnabled";
inline constexpr char externalAgentUnsafeFlagsEnabled[] = "settings.externalAgentUnsafeFlagsEnabled";
inline constexpr char browserSearchEngine[] = "settings.browserSearchEngine";
inline constexpr char shortcutCheatSheetFooterEnabled[] = "settings.shortcutCheatSheetFooterEnabled";
inline constexpr char defaultShellPath[] = "settings.defaultShellPath";
// Views that animate for emphasis neither animate nor pulse when on; absent,
// the desktop's own animation setting decides.
inline constexpr char reduceMotion[] = "settings.reduceMotion";
// Whether a transcript follows new blocks again once the user scrolls back to
// its end (default true).
inline constexpr char liveRunLogsAutoResumeAtBottom[] = "liverun.logs.autoResumeAtBottom";
} // namespace SettingsKey

class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool developerToolsEnabled READ developerToolsEnabled WRITE setDeveloperToolsEnabled NOTIFY
                   developerToolsEnabledChanged)
    Q_PROPERTY(bool shortcutCheatSheetFooterEnabled READ shortcutCheatSheetFooterEnabled WRITE
                   setShortcutCheatSheetFooterEnabled NOTIFY shortcutCheatSheetFooterEnabledChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

public:
    // Over the application's default store (organisation and application name).
    explicit AppSettings(QObject *parent = nullptr);
    // Over an INI file of its own (tests, tools).
    explicit AppSettings(const QString &iniFilePath, QObject *parent = nullptr);
    ~AppSettings() override;

    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    // A Boolean key; absent or not a Boolean reads as `fallback`.
    bool boolValue(const QString &key, bool fallback = false) const;
    // A text key; absent reads as `fallback`.
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    // Bytes stored under the key (the JSON of a shortcut binding); empty when absent.
    QByteArray dataValue(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    bool developerToolsEnabled() const { return boolValue(SettingsKey::developerToolsEnabled); }
    void setDeveloperToolsEnabled(bool on) { setValue(SettingsKey::developerToolsEnabled, on); }
    bool shortcutCheatSheetFooterEnabled() const { return boolValue(SettingsKey::shortcutCheatSheetFooterEnabled); }
    void setShortcutCheatSheetFooterEnabled(bool on) { setValue(SettingsKey::shortcutCheatSheetFooterEnabled, on); }
    // "duckduckgo", "google" or "bing"; anything else reads as "duckduckgo".
    QString browserSearchEngine() const;
    // The stored choice, else the desktop's (read once per object), else off.
    bool reduceMotion() const;
    void setReduceMotion(bool on) { setValue(SettingsKey::reduceMotion, on); }

    // Whether the desktop turned animations off, from the files under the
    // user's configuration directory: KDE's kdeglobals (AnimationDurationFactor
    // 0) and GTK's settings.ini (gtk-enable-animations false); none when
    // neither says.
    static std::optional<bool> desktopReducesMotion(const QString &configDirectory);

signals:
    void valueChanged(const QString &key);
    // A write of the changes ended: `error` empty when the file was written.
    void saveFinished(const QString &error);
    void developerToolsEnabledChanged();
    void shortcutCheatSheetFooterEnabledChanged();
    void reduceMotionChanged();

private:
    void announce(const QString &key);
    void scheduleSave();
    void save();

    std::function<std::unique_ptr<QSettings>()> m_open;
    std::unique_ptr<QSettings> m_settings;
    bool m_saveScheduled = false;
    bool m_saveFailed = false;
    mutable std::optional<std::optional<bool>> m_desktopReducesMotion;
};

} // namespace Quenlark

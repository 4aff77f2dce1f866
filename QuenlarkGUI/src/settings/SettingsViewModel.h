#pragma once
// SettingsViewModel: the settings screen's state over AppSettings. Every switch
// and picker writes its key the moment it changes and follows every other
// writer of it; besides the stored values the screen keeps the Neovim it
// found, the usable shells and the custom shell field. The Neovim lookup reads
// the environment of spawned processes (the cached login-shell environment)
// off the main thread and updates the card when it arrives; until then the
// vim-mode switch waits disabled. No nvim found turns vim mode off and
// stores that. The shell lookups read this process's environment and the
// password database's login shell. The shortcut card is the model's
// `shortcuts`. Main thread.

#include "process/DefaultShellPath.h"
#include "settings/ShortcutSettingsCardModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

class AppSettings;
class KeyboardShortcutSettings;

// What the screen looks things up in; tests replace every part.
struct SettingsLookups {
    // The environment of spawned processes (may capture the login shell's
    // once: called off the main thread).
    std::function<Environment()> childEnvironment;
    // This process's environment.
    std::function<Environment()> processEnvironment;
    // The password database's login shell of the current user.
    std::function<std::optional<std::string>()> loginShell;
    // Searched for nvim after the spawned processes' PATH.
    std::vector<std::string> neovimDirectories{"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"};

    static SettingsLookups system();
};

// The text trimmed of white space and line breaks, a leading "~" expanded to
// the home directory.
std::string expandedSettingsPath(const std::string &text);

class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the window's router")
    Q_PROPERTY(
        bool developerToolsEnabled READ developerToolsEnabled WRITE setDeveloperToolsEnabled NOTIFY storedValuesChanged)
    Q_PROPERTY(bool guiControlSidebarEnabled READ guiControlSidebarEnabled WRITE setGuiControlSidebarEnabled NOTIFY
                   storedValuesChanged)
    Q_PROPERTY(bool externalAgentUnsafeFlagsEnabled READ externalAgentUnsafeFlagsEnabled WRITE
                   setExternalAgentUnsafeFlagsEnabled NOTIFY storedValuesChanged)
    Q_PROPERTY(bool shortcutCheatSheetFooterEnabled READ shortcutCheatSheetFooterEnabled WRITE
                   setShortcutCheatSheetFooterEnabled NOTIFY storedValuesChanged)
    Q_PROPERTY(QStringList searchEngineLabels READ searchEngineLabels CONSTANT)
    // The stored engine's position, -1 for a value outside the three.
    Q_PROPERTY(int searchEngineIndex READ searchEngineIndex WRITE selectSearchEngine NOTIFY storedValuesChanged)
    Q_PROPERTY(QString browserSearchEngine READ browserSearchEngine NOTIFY storedValuesChanged)
    Q_PROPERTY(QString defaultShellPath READ defaultShellPath NOTIFY storedValuesChanged)
    // {label, value}: "System default" with the empty value, then each choice.
    Q_PROPERTY(QVariantList shellChoices READ shellChoices NOTIFY shellsChanged)
    Q_PROPERTY(int shellIndex READ shellIndex WRITE selectShell NOTIFY shellsChanged)
    Q_PROPERTY(QString effectiveShellPath READ effectiveShellPath NOTIFY shellsChanged)
    Q_PROPERTY(QString customShellPath READ customShellPath WRITE setCustomShellPath NOTIFY customShellPathChanged)
    Q_PROPERTY(bool customShellPathUsable READ isCustomShellPathUsable NOTIFY customShellPathChanged)
    // Why the typed path cannot be used; empty while it can, or nothing is typed.
    Q_PROPERTY(QString customShellPathProblem READ customShellPathProblem NOTIFY customShellPathChanged)
    Q_PROPERTY(bool vimModeEnabled READ vimModeEnabled WRITE setVimModeEnabled NOTIFY neovimChanged)
    Q_PROPERTY(QString neovimPath READ neovimPathText NOTIFY neovimChanged)
    // False until the first Neovim lookup has answered.
    Q_PROPERTY(bool neovimChecked READ neovimChecked NOTIFY neovimChanged)
    // Named with its namespace, so that QML tooling resolves the type.
    Q_PROPERTY(Quenlark::ShortcutSettingsCardModel *shortcuts READ shortcuts CONSTANT)

public:
    SettingsViewModel(AppSettings &settings, KeyboardShortcutSettings &shortcutSettings,
                      ShortcutSettingsCardModel::FileOpener opener, SettingsLookups lookups, QObject *parent = nullptr);
    ~SettingsViewModel() override;

    bool developerToolsEnabled() const;
    void setDeveloperToolsEnabled(bool on);
    bool guiControlSidebarEnabled() const;
    void setGuiControlSidebarEnabled(bool on);
    bool externalAgentUnsafeFlagsEnabled() const;
    void setExternalAgentUnsafeFlagsEnabled(bool on);
    bool shortcutCheatSheetFooterEnabled() const;
    void setShortcutCheatSheetFooterEnabled(bool on);

    static QStringList searchEngineLabels();
    // "duckduckgo", "google", "bing".
    static QStringList searchEngineValues();
    QString browserSearchEngine() const;
    int searchEngineIndex() const;
    void selectSearchEngine(int index);

    QString defaultShellPath() const;
    // The usable shells (stored path, login shell, SHELL, built-ins).
    const std::vector<std::string> &shellCandidates() const { return m_shellCandidates; }
    // The candidates and the stored path (listed even when not executable).
    std::vector<std::string> shellPickerChoices() const;
    QVariantList shellChoices() const;
    int shellIndex() const;
    // 0 stores the empty text (system default), n the n-th picker choice.
    void selectShell(int index);
    std::optional<std::string> effectiveShell() const;
    QString effectiveShellPath() const;

    QString customShellPath() const { return m_customShellPath; }
    void setCustomShellPath(const QString &path);
    bool isCustomShellPathUsable() const;
    QString customShellPathProblem() const;

    bool vimModeEnabled() const;
    void setVimModeEnabled(bool on);
    const std::optional<std::string> &neovimPath() const { return m_neovimPath; }
    QString neovimPathText() const { return QString::fromStdString(m_neovimPath.value_or("")); }
    bool neovimChecked() const { return m_neovimChecked; }

    ShortcutSettingsCardModel *shortcutCard() { return &m_shortcuts; }
    ShortcutSettingsCardModel *shortcuts() { return &m_shortcuts; }

    // Each appearance of the screen: Neovim, then the shells.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void refreshNeovimPath();
    Q_INVOKABLE void refreshShellCandidates();
    Q_INVOKABLE void useCustomShellPath();

signals:
    void storedValuesChanged();
    void shellsChanged();
    void customShellPathChanged();
    void neovimChanged();
    // After each Neovim lookup has answered (tests).
    void neovimLookupFinished();

private:
    void applyNeovimPath(std::optional<std::string> path);

    AppSettings &m_settings;
    SettingsLookups m_lookups;
    ShortcutSettingsCardModel m_shortcuts;
    std::vector<std::string> m_shellCandidates;
    QString m_customShellPath;
    std::optional<std::string> m_neovimPath;
    bool m_neovimChecked = false;
    int m_neovimLookup = 0; // the newest lookup's number
};

} // namespace Quenlark

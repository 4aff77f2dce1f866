#include "settings/SettingsViewModel.h"

#include "foundation/AppSettings.h"
#include "foundation/GatewayJson.h"
#include "foundation/QtText.h"
#include "process/LoginShellEnvironment.h"
#include "process/ProcessThreadPool.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace Quenlark {

std::string expandedSettingsPath(const std::string &text) {
    std::string path = asciiTrimmed(text);
    if (!path.empty() && path.front() == '~' && (path.size() == 1 || path[1] == '/'))
        path = QDir::homePath().toStdString() + path.substr(1);
    return path;
}

SettingsLookups SettingsLookups::system() {
    SettingsLookups lookups;
    lookups.childEnvironment = [] { return childProcessEnvironment(std::nullopt, Quenlark::processEnvironment()); };
    lookups.processEnvironment = [] { return Quenlark::processEnvironment(); };
    lookups.loginShell = []() -> std::optional<std::string> {
        const auto shell = passwdLoginShell();
        if (!shell)
            return std::nullopt;
        std::string expanded = expandedSettingsPath(*shell);
        return expanded.empty() ? std::nullopt : std::optional(expanded);
    };
    return lookups;
}

SettingsViewModel::SettingsViewModel(AppSettings &settings, KeyboardShortcutSettings &shortcutSettings,
                                     ShortcutSettingsCardModel::FileOpener opener, SettingsLookups lookups,
                                     QObject *parent)
    : QObject(parent), m_settings(settings), m_lookups(std::move(lookups)),
      m_shortcuts(shortcutSettings, std::move(opener)) {
    connect(&m_settings, &AppSettings::valueChanged, this, [this](const QString &key) {
        if (key == QLatin1String(SettingsKey::vimModeEnabled)) {
            emit neovimChanged();
            return;
        }
        if (!key.startsWith(QLatin1String("settings.")))
            return;
        emit storedValuesChanged();
        if (key == QLatin1String(SettingsKey::defaultShellPath))
            emit shellsChanged();
    });
    refresh();
}

SettingsViewModel::~SettingsViewModel() = default;

bool SettingsViewModel::developerToolsEnabled() const {
    return m_settings.boolValue(SettingsKey::developerToolsEnabled);
}
void SettingsViewModel::setDeveloperToolsEnabled(bool on) {
    m_settings.setValue(SettingsKey::developerToolsEnabled, on);
}
bool SettingsViewModel::guiControlSidebarEnabled() const {
    return m_settings.boolValue(SettingsKey::guiControlSidebarEnabled);
}
void SettingsViewModel::setGuiControlSidebarEnabled(bool on) {
    m_settings.setValue(SettingsKey::guiControlSidebarEnabled, on);
}
bool SettingsViewModel::externalAgentUnsafeFlagsEnabled() const {
    return m_settings.boolValue(SettingsKey::externalAgentUnsafeFlagsEnabled);
}
void SettingsViewModel::setExternalAgentUnsafeFlagsEnabled(bool on) {
    m_settings.setValue(SettingsKey::externalAgentUnsafeFlagsEnabled, on);
}
bool SettingsViewModel::shortcutCheatSheetFooterEnabled() const {
    return m_settings.boolValue(SettingsKey::shortcutCheatSheetFooterEnabled);
}
void SettingsViewModel::setShortcutCheatSheetFooterEnabled(bool on) {
    m_settings.setValue(SettingsKey::shortcutCheatSheetFooterEnabled, on);
}

QStringList SettingsViewModel::searchEngineLabels() {
    return {QStringLiteral("DuckDuckGo"), QStringLiteral("Google"), QStringLiteral("Bing")};
}

QStringList SettingsViewModel::searchEngineValues() {
    return {QStringLiteral("duckduckgo"), QStringLiteral("google"), QStringLiteral("bing")};
}

QString SettingsViewModel::browserSearchEngine() const {
    return m_settings.stringValue(SettingsKey::browserSearchEngine, QStringLiteral("duckduckgo"));
}

int SettingsViewModel::searchEngineIndex() const {
    return static_cast<int>(searchEngineValues().indexOf(browserSearchEngine()));
}

void SettingsViewModel::selectSearchEngine(int index) {
    const QStringList values = searchEngineValues();
    if (index >= 0 && index < values.size())
        m_settings.setValue(SettingsKey::browserSearchEngine, values[index]);
}

QString SettingsViewModel::defaultShellPath() const { return m_settings.stringValue(SettingsKey::defaultShellPath); }

std::vector<std::string> SettingsViewModel::shellPickerChoices() const {
    std::vector<std::string> choices = m_shellCandidates;
    const std::string stored = asciiTrimmed(defaultShellPath().toStdString());
    if (!stored.empty()) {
        const std::string expanded = expandedSettingsPath(stored);
        if (std::find(choices.begin(), choices.end(), expanded) == choices.end())
            choices.push_back(expanded);
    }
    return choices;
}

QVariantList SettingsViewModel::shellChoices() const {
    QVariantList list;
    list.append(
        QVariantMap{{QStringLiteral("label"), QStringLiteral("System default")}, {QStringLiteral("value"), QString()}});
    const std::string home = QDir::homePath().toStdString();
    for (const std::string &path : shellPickerChoices())
        list.append(QVariantMap{{QStringLiteral("label"), qs(shellDisplayLabel(path, home))},
                                {QStringLiteral("value"), qs(path)}});
    return list;
}

int SettingsViewModel::shellIndex() const {
    const std::string stored = defaultShellPath().toStdString();
    if (asciiTrimmed(stored).empty())
        return 0;
    const auto choices = shellPickerChoices();
    // The picker's values are the paths as listed; a stored "~/x" is listed expanded.
    for (const std::string &candidate : {stored, expandedSettingsPath(stored)}) {
        const auto found = std::find(choices.begin(), choices.end(), candidate);
        if (found != choices.end())
            return static_cast<int>(found - choices.begin()) + 1;
    }
    return -1;
}

void SettingsViewModel::selectShell(int index) {
    if (index == 0) {
        m_settings.setValue(SettingsKey::defaultShellPath, QString());
        return;
    }
    const auto choices = shellPickerChoices();
    if (index > 0 && index <= static_cast<int>(choices.size()))
        m_settings.setValue(SettingsKey::defaultShellPath, qs(choices[index - 1]));
}

std::optional<std::string> SettingsViewModel::effectiveShell() const {
    const QString stored = defaultShellPath();
    return resolveDefaultShellPath(stored.isEmpty() ? std::nullopt : std::optional(stored.toStdString()),
                                   m_lookups.processEnvironment(), m_lookups.loginShell());
}

QString SettingsViewModel::effectiveShellPath() const { return qs(effectiveShell().value_or("")); }

void SettingsViewModel::setCustomShellPath(const QString &path) {
    if (path == m_customShellPath)
        return;
    m_customShellPath = path;
    emit customShellPathChanged();
}

bool SettingsViewModel::isCustomShellPathUsable() const {
    const std::string expanded = expandedSettingsPath(m_customShellPath.toStdString());
    return !expanded.empty() && expanded.front() == '/' && isExecutableFile(expanded);
}

QString SettingsViewModel::customShellPathProblem() const {
    const std::string expanded = expandedSettingsPath(m_customShellPath.toStdString());
    if (expanded.empty())
        return {};
    if (expanded.front() != '/')
        return QStringLiteral("Enter a full path, starting with / or ~.");
    const QFileInfo file(QString::fromStdString(expanded));
    if (!file.exists())
        return QStringLiteral("No file exists at this path.");
    if (!isExecutableFile(expanded))
        return file.isDir() ? QStringLiteral("This path is a folder, not a program.")
                            : QStringLiteral("This file is not executable.");
    return {};
}

void SettingsViewModel::useCustomShellPath() {
    if (!isCustomShellPathUsable())
        return;
    const std::string expanded = expandedSettingsPath(m_customShellPath.toStdString());
    m_settings.setValue(SettingsKey::defaultShellPath, qs(expanded));
    refreshShellCandidates();
}

bool SettingsViewModel::vimModeEnabled() const {
    return m_neovimPath && m_settings.boolValue(SettingsKey::vimModeEnabled);
}

void SettingsViewModel::setVimModeEnabled(bool on) {
    m_settings.setValue(SettingsKey::vimModeEnabled, m_neovimPath ? on : false);
}

void SettingsViewModel::refresh() {
    refreshNeovimPath();
    refreshShellCandidates();
}

void SettingsViewModel::refreshShellCandidates() {
    const QString stored = defaultShellPath();
    m_shellCandidates = availableShellChoices(stored.isEmpty() ? std::nullopt : std::optional(stored.toStdString()),
                                              m_lookups.processEnvironment(), m_lookups.loginShell());
    emit shellsChanged();
}

void SettingsViewModel::refreshNeovimPath() {
    // The spawned processes' environment may first have to be captured from
    // the login shell: never on this thread.
    const int lookup = ++m_neovimLookup;
    QPointer self(this);
    QtConcurrent::run(processThreadPool(), [environment = m_lookups.childEnvironment,
                                            directories = m_lookups.neovimDirectories] {
        return resolveExecutablePath("nvim", environment(), directories);
    }).then(this, [self, lookup](std::optional<std::string> path) {
        if (self && lookup == self->m_neovimLookup)
            self->applyNeovimPath(std::move(path));
    });
}

void SettingsViewModel::applyNeovimPath(std::optional<std::string> path) {
    m_neovimPath = std::move(path);
    m_neovimChecked = true;
    // Without nvim, vim mode is off, and stored so for every reader.
    if (!m_neovimPath)
        m_settings.setValue(SettingsKey::vimModeEnabled, false);
    emit neovimChanged();
    emit neovimLookupFinished();
}

} // namespace Quenlark

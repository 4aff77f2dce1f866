#include "shell/AppServices.h"

#include "commands/KeyboardShortcutSettings.h"
#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "foundation/TestMode.h"
#include "liverun/LiveRunLayoutModel.h"
#include "notifications/DesktopNotificationSender.h"
#include "notifications/SaveFailureNotice.h"

#include <QDir>
#include <QFileInfo>

namespace Quenlark {

namespace {

// A settings.json that does not parse, told with its name and the parser's
// place (the log has its whole path); the bindings loaded before it stay.
void showShortcutFileProblem(AppNotifications &notifications, const KeyboardShortcutSettingsFileStore &store) {
    notifications.show(QStringLiteral("Shortcut settings not loaded"),
                       QFileInfo(store.settingsFilePath()).fileName() + QStringLiteral(": ") + store.loadProblem() +
                           QStringLiteral(". The shortcuts loaded before stay in force."),
                       GUINotificationLevel::error, false, 10.0);
}

} // namespace

UITestSwitches UITestSwitches::fromEnvironment(const ProcessEnvironment &environment) {
    const auto value = [&environment](const char *name) -> std::optional<std::string> {
        const auto it = environment.find(name);
        return it == environment.end() ? std::nullopt : std::optional(it->second);
    };
    UITestSwitches switches;
    switches.liveRunTreeHarness = value("QUENLARK_GUI_UITEST_TREE") == "1";
    switches.liveRunFixture = LiveRunFixtureConfiguration::fromEnvironment(environment);
    switches.openTreeOnLaunch = value("QUENLARK_GUI_UITEST_OPEN_TREE_ON_LAUNCH") == "1";
    if (const auto layout = value(LiveRunLayoutModel::forceModeVariable))
        switches.liveRunLayout = QString::fromStdString(*layout);
    return switches;
}

AppModes AppModes::fromProcess() { return AppModes{isUITesting(), isRunningUnderTestRunner()}; }

AppServices::AppServices(Options options) : m_modes(options.modes), m_log(FileLogWriter::shared()) {
    m_settings = options.settingsFile.isEmpty() ? std::make_unique<AppSettings>()
                                                : std::make_unique<AppSettings>(options.settingsFile);
    // The file store lives as long as the shortcut settings (their child).
    auto *store =
        options.shortcutsFile.isEmpty() ? nullptr : new KeyboardShortcutSettingsFileStore(options.shortcutsFile);
    m_shortcuts = std::make_unique<KeyboardShortcutSettings>(*m_settings, store);
    if (store)
        store->setParent(m_shortcuts.get());
    m_notifications =
        std::make_unique<AppNotifications>(DesktopNotificationSender::forApplication(m_modes.realSideEffects()));
    // A settings file that cannot be written (a full disk) is told in a toast.
    auto settingsNotice = std::make_shared<SaveFailureNotice>(m_notifications.get(), QStringLiteral("Settings"));
    QObject::connect(m_settings.get(), &AppSettings::saveFinished, m_settings.get(),
                     [settingsNotice](const QString &error) { settingsNotice->finished(error); });
    if (store) {
        if (!store->loadProblem().isEmpty())
            showShortcutFileProblem(*m_notifications, *store);
        QObject::connect(
            store, &KeyboardShortcutSettingsFileStore::loadFailed, m_notifications.get(),
            [notifications = m_notifications.get(), store] { showShortcutFileProblem(*notifications, *store); });
    }
    m_runMonitor = std::make_unique<RunNotificationMonitor>(*m_notifications);
    const auto terminalMode = options.startTerminals    ? TerminalHost::StartMode::start
                              : m_modes.uiTesting       ? TerminalHost::StartMode::placeholders
                              : m_modes.underTestRunner ? TerminalHost::StartMode::off
                                                        : TerminalHost::StartMode::start;
    m_terminal = std::make_unique<TerminalServiceSet>(*m_notifications, *m_shortcuts, terminalMode);
}

AppServices::~AppServices() = default;

void AppServices::startRunMonitoring(QuenlarkClient *client) {
    if (m_modes.realSideEffects() && m_runMonitoringAllowed)
        m_runMonitor->start(client);
}

WorkspaceServices AppServices::workspaceServices() {
    return WorkspaceServices{terminal(), m_settings.get(), m_modes.realSideEffects()};
}

AppServices::Options AppServices::testOptions(const QString &directory, bool terminals) {
    Options options;
    options.modes.underTestRunner = true;
    options.startTerminals = terminals;
    if (!directory.isEmpty())
        options.settingsFile = QDir(directory).filePath(QStringLiteral("settings.ini"));
    return options;
}

} // namespace Quenlark

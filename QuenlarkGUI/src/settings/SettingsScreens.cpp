#include "settings/SettingsScreens.h"

#include "commands/KeyboardShortcutRecorder.h"
#include "commands/KeyboardShortcutSettings.h"
#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "notifications/AppNotifications.h"
#include "settings/SettingsViewModel.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <optional>

namespace Quenlark {

namespace {

// The settings screen over the process's settings and shortcut bindings;
// settings.json opens in the desktop's application for it.
QObject *makeSettingsModel(const ScreenContext &context) {
    return new SettingsViewModel(context.window.appSettings(), context.window.shortcutSettings(),
                                 ShortcutSettingsCardModel::desktopOpener(), SettingsLookups::system(),
                                 context.window.windowObject());
}

// The settings screen with the recorder of one shortcut row recording (the
// row scrolled into view as the keyboard focus reaches it).
KeyboardShortcutRecorder *settingsRecorder(TourContext &c) {
    QQuickItem *button =
        findTourItem(c.window->contentItem(), QStringLiteral("settings.shortcuts.recorder.newTerminal"));
    return button ? button->property("recorder").value<KeyboardShortcutRecorder *>() : nullptr;
}

bool settingsRecording(TourContext &c) {
    if (!c.screen->navigate(QStringLiteral("settings")))
        return false;
    QQuickItem *row = findTourItem(c.window->contentItem(), QStringLiteral("settings.shortcuts.newTerminal"));
    KeyboardShortcutRecorder *recorder = settingsRecorder(c);
    if (!row || !recorder)
        return false;
    row->forceActiveFocus();
    recorder->startRecording();
    return true;
}

void settingsRecordingDone(TourContext &c) {
    if (KeyboardShortcutRecorder *recorder = settingsRecorder(c))
        recorder->stopRecording();
}

// The settings screen with the toast of a settings.json cut short while saved
// (its text before the stop is put back afterwards).
struct BrokenSettingsFile {
    QString path;
    std::optional<QByteArray> before;
};

BrokenSettingsFile &brokenSettingsFile() {
    static BrokenSettingsFile file;
    return file;
}

bool settingsJsonBroken(TourContext &c) {
    KeyboardShortcutSettingsFileStore *store = c.screen->shortcutSettings().fileStore();
    if (!store || !c.screen->navigate(QStringLiteral("settings")))
        return false;
    BrokenSettingsFile &file = brokenSettingsFile();
    file.path = store->settingsFilePath();
    QFile current(file.path);
    file.before = current.open(QIODevice::ReadOnly) ? std::optional(current.readAll()) : std::nullopt;
    current.close();
    QFile broken(file.path);
    if (!broken.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    broken.write("{\n  \"shortcuts\": {\n    \"commandPalette\": { \"key\": \"o\", \"command\": true },\n");
    broken.close();
    store->reload(true);
    return !store->loadProblem().isEmpty();
}

void settingsJsonBrokenDone(TourContext &c) {
    BrokenSettingsFile &file = brokenSettingsFile();
    if (file.before) {
        QFile restored(file.path);
        if (restored.open(QIODevice::WriteOnly | QIODevice::Truncate))
            restored.write(*file.before);
    } else {
        QFile::remove(file.path);
    }
    if (KeyboardShortcutSettingsFileStore *store = c.screen->shortcutSettings().fileStore())
        store->reload(true);
    AppNotifications &toasts = c.screen->appNotifications();
    const std::vector<GUIToast> shown = toasts.toasts();
    for (const GUIToast &toast : shown)
        toasts.dismiss(toast.id);
}

} // namespace

ScreenWiring settingsScreens() {
    return {
        .routes =
            {
                {NavDestination::Kind::settings, "view.settings", "SettingsView",
                 QUrl("qrc:/qt/qml/Quenlark/Settings/SettingsView.qml"), &makeSettingsModel},
            },
        .tourStops =
            {
                {"settings", navigateTo("settings")},
                {"settings-recording", settingsRecording, settingsRecordingDone},
                {"settings-json-broken", settingsJsonBroken, settingsJsonBrokenDone},
            },
    };
}

} // namespace Quenlark

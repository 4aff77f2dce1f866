#include "settings/SettingsScreens.h"

#include "commands/KeyboardShortcutRecorder.h"
#include "settings/SettingsViewModel.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace Quenlark {

namespace {

// The settings screen over the process's settings and shortcut bindings;
// settings.json opens in the desktop's application for it.
QObject *makeSettingsModel(ScreenWindow &window, const NavDestination &) {
    return new SettingsViewModel(window.appSettings(), window.shortcutSettings(),
                                 ShortcutSettingsCardModel::desktopOpener(), SettingsLookups::system(),
                                 window.windowObject());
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
            },
    };
}

} // namespace Quenlark

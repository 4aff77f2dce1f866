#pragma once
// One main window as the shell's own route rows (home) and tour stops see it:
// the screens' window (ScreenWindow) with the pieces only the shell draws,
// its keyboard layer, tabs, sidebar, actions and panels. ContentViewModel is
// the one window; the router's factories (ScreenContext::shell) and the
// tour's runner (TourContext::shell) hand it out, so nothing of the shell
// casts a ScreenWindow down to it. The screen areas never see it: they may
// not include the shell's headers.

#include "commands/ScreenWiring.h"

#include <QString>

namespace Quenlark {

class QuickLaunchController;
class SessionStore;
class SidebarViewModel;
class WindowActions;
class WindowKeyboardLayer;
class WindowOperator;
class WindowTabs;

class ShellWindow : public ScreenWindow {
public:
    // The home screen's inline palette over the window's entries, parented to the window.
    virtual QObject *makeHomePalette() = 0;

    // The window's palette, cheat sheet, footer and toasts.
    virtual WindowKeyboardLayer *keyboard() const = 0;
    // The window's action table, its quick launch and its operator sidebar.
    virtual WindowActions *actions() const = 0;
    virtual QuickLaunchController *quickLaunch() const = 0;
    virtual WindowOperator *windowOperator() const = 0;
    virtual SidebarViewModel *sidebar() const = 0;

    // The window's tabs, the store that holds them, and the terminal tab shown.
    virtual WindowTabs *tabs() const = 0;
    virtual SessionStore *sessionStore() const = 0;
    virtual QString activeTerminalId() const = 0;
    virtual void openTerminal(const QString &terminalId) = 0;

    // Whether the engine-version banner shows.
    virtual bool showVersionWarning() const = 0;
};

} // namespace Quenlark

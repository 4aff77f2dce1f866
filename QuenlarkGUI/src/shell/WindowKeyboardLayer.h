#pragma once
// WindowKeyboardLayer: the keyboard layer and notices of one main window. It
// holds the window's palette controller, its cheat-sheet footer and full cheat
// sheet and the key monitor, installed for the window it is given, follows
// whether the window's focus is in a terminal (the footer, the palette's key
// texts and the cheat sheet show the keys of that focus; while the palette or
// the sheet is shown, the focus they were opened from), and performs what they ask
// through the window's content model: destinations by case name, terminals,
// quitting, toasts through the application's notifications. The window's
// actions become the window's shortcut command sink (what its terminals
// catch). Actions that belong to screens not built yet are not taken, so
// their keys go on.
// Created by the main window in C++; QML reads its properties. Main thread.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <qqmlintegration.h>

#include "commands/ShortcutKeyMap.h"

#include <memory>

namespace Quenlark {

class AppNotifications;
class AppSettings;
class CommandPaletteController;
class KeyboardShortcutController;
class KeyboardShortcutSettings;
class MarkdownFilePicker;
class PaletteData;
class QuenlarkClient;
class ShortcutCheatSheetFooterModel;
class ShortcutCheatSheetModel;
struct CommandPaletteContext;
struct ParsedCommandPaletteQuery;
class WindowActions;
class NavDestination;

class WindowKeyboardLayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main window")
    // The window's content model: navigate(caseName), openTerminal(id),
    // openMarkdownFile(url), its folder (`workspacePath`), its engine client
    // (`client`) and session store (`sessionStore`) for the palette's data.
    Q_PROPERTY(QObject *content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QObject *palette READ paletteObject CONSTANT)
    Q_PROPERTY(QObject *footer READ footerObject CONSTANT)
    Q_PROPERTY(QObject *cheatSheet READ cheatSheetObject CONSTANT)
    Q_PROPERTY(QObject *notifications READ notificationsObject CONSTANT)
    // The window's "Open Markdown File" panel.
    Q_PROPERTY(QObject *markdownPicker READ markdownPickerObject CONSTANT)

public:
    // Over the application's settings, bindings and notifications.
    WindowKeyboardLayer(KeyboardShortcutSettings &shortcuts, AppSettings &settings, AppNotifications &notifications,
                        QObject *parent = nullptr);
    ~WindowKeyboardLayer() override;

    // The window's actions: once set, palette entries, navigation and key
    // commands are performed by them, and they are the window's shortcut
    // command sink.
    void setActions(WindowActions *actions);

    QObject *content() const { return m_content; }
    void setContent(QObject *content);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    CommandPaletteController *palette() const { return m_palette; }
    ShortcutCheatSheetFooterModel *footer() const { return m_footer; }
    ShortcutCheatSheetModel *cheatSheet() const { return m_cheatSheet; }
    // Where the keys shown to the user apply.
    ShortcutFocus focus() const { return m_focus; }
    // Shows the full cheat sheet with the keys of the current focus; a second
    // call closes it. Closing gives the focus back to the item that had it.
    void toggleCheatSheet();
    // Re-reads the focus from the window (called on every focus change). When
    // the focus falls to nothing (an overlay, sheet or dialog went), the item
    // that had it before the overlay opened gets it back; when that item is
    // gone (destroyed, hidden, its screen replaced), the screen's main item
    // does (screenFocusItem).
    void followFocus();
    // Where the keyboard goes when nothing else is to have it: on a terminal
    // tab its focused pane; else, in the current screen, the item marked
    // `mainFocusItem`, its terminal, its first list, or the first item Tab
    // reaches. None when the window shows none of these.
    QQuickItem *screenFocusItem() const;
    AppNotifications &notifications() const { return m_notifications; }
    PaletteData *paletteData() const { return m_data; }
    MarkdownFilePicker *markdownPicker() const { return m_markdownPicker; }
    QObject *markdownPickerObject() const;
    // Asks the window's panel for a Markdown file in the workspace folder; a
    // chosen file goes to the content model's openMarkdownFile.
    void presentMarkdownFilePicker();
    QObject *paletteObject() const;
    QObject *footerObject() const;
    QObject *cheatSheetObject() const;
    QObject *notificationsObject() const;

signals:
    void contentChanged();
    void windowChanged();

private:
    enum class FocusHolder { nothing, loader, overlay, item };
    // Nothing (no item, the window's root, an overlay's container), a loader
    // holding the focus itself (nothing when an overlay had the focus just
    // before, else left alone), an item inside an overlay or popup, or an
    // item of the window's screens.
    FocusHolder focusHolder(const QQuickItem *item) const;
    void returnFocusSoon();
    bool canTakeFocusBack(const QQuickItem *item) const;
    // The item that had the focus before the overlay while it can take it
    // back, else the screen's main item.
    QQuickItem *focusReturnTarget() const;
    void navigate(const NavDestination &destination);
    QuenlarkClient *client() const;
    // The window's sidebar entries and run tabs from its session store.
    void addOpenTabs(CommandPaletteContext &context, const ParsedCommandPaletteQuery &query) const;

    KeyboardShortcutSettings &m_shortcuts;
    AppNotifications &m_notifications;
    QPointer<QObject> m_content;
    QPointer<WindowActions> m_actions;
    QPointer<QQuickWindow> m_window;
    PaletteData *m_data;
    MarkdownFilePicker *m_markdownPicker;
    CommandPaletteController *m_palette;
    ShortcutCheatSheetFooterModel *m_footer;
    ShortcutCheatSheetModel *m_cheatSheet;
    ShortcutFocus m_focus = ShortcutFocus::elsewhere;
    QPointer<QQuickItem> m_lastFocusItem; // the item the keys shown are for
    bool m_overlayHadFocus = false;       // the last focus change went into an overlay
    QMetaObject::Connection m_focusConnection;
    std::unique_ptr<KeyboardShortcutController> m_keys;
};

} // namespace Quenlark

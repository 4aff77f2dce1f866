#pragma once
// CommandPaletteController: the main window's side of the palette. It keeps
// the palette's text between openings, opens and closes the overlay, builds
// the entries of a text from the window's context, and performs a chosen
// entry: a quick launch when the text names a workflow and a prompt, else the
// entry's action (navigation, reopening with a seed text, slash commands,
// notices). Actions that belong to other screens go to the host's handler.
// Key commands of the palette actions land here too. Main thread.

#include "commands/CommandPaletteItems.h"
#include "commands/KeyboardShortcutDispatcher.h"
#include "palette/CommandPaletteViewModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Quenlark {

// What the main window does for the palette.
struct CommandPaletteHost {
    // The window's current state for the entries (workflows, prompts, tabs, settings).
    std::function<CommandPaletteContext(const ParsedCommandPaletteQuery &query)> context;
    std::function<void(const NavDestination &destination)> navigate;
    // A toast: title, message, level name ("info", "warning", ...).
    std::function<void(const QString &title, const QString &message, const QString &level)> notify;
    std::function<void(const Workflow &workflow, const std::string &prompt)> quickLaunch;
    std::function<void()> quit;
    // A palette action, asked first; returns whether the window performed it.
    std::function<bool(const CommandPaletteAction &action)> perform;
    // A key command, asked first; returns whether the window performed it.
    std::function<bool(const KeyboardShortcutCommand &command)> performShortcut;
    // The list shown for a text, given the palette's own entries (the
    // window's new-tab entries join here); absent shows them unchanged.
    std::function<std::vector<CommandPaletteItem>(const std::string &text, std::vector<CommandPaletteItem> items)>
        arrange;
};

class CommandPaletteController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the main window")
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(CommandPaletteViewModel *palette READ palette NOTIFY paletteChanged)

public:
    explicit CommandPaletteController(CommandPaletteHost host, QObject *parent = nullptr);

    bool visible() const { return m_visible; }
    // The view model of the shown palette; null while it is closed.
    CommandPaletteViewModel *palette() const { return m_palette; }
    QString keptText() const { return m_keptText; }

    // Sets the kept text to the seed and shows the palette with it.
    Q_INVOKABLE void open(const QString &seed);
    Q_INVOKABLE void close();

    // The entries of a text, as the palette shows them.
    std::vector<CommandPaletteItem> items(const std::string &text) const;
    // Performs a chosen entry with the text that was typed.
    void execute(const CommandPaletteItem &item, const QString &typedText);
    // False when the window has no handler for the action.
    bool perform(const CommandPaletteAction &action);
    void runSlashCommand(const std::string &name);
    // A key command from the key monitor; false when the window has no
    // handler for it (the key then goes on).
    bool handleShortcutCommand(const KeyboardShortcutCommand &command);

signals:
    void visibleChanged();
    void paletteChanged();

private:
    std::vector<SlashCommandItem> slashCommands() const;
    void notify(const QString &title, const QString &message, const QString &level) const;

    CommandPaletteHost m_host;
    bool m_visible = false;
    QString m_keptText;
    CommandPaletteViewModel *m_palette = nullptr;
};

} // namespace Quenlark

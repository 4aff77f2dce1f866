/*
 * Owns the palette's view model for the time it is shown and routes chosen entries and key
 * commands to the host's callbacks. open() creates the model and wires its handlers back to
 * items(), execute() and close(). A chosen entry closes the palette before its action runs, since
 * some actions reopen it with a new seed. Actions and key commands are offered to the host first,
 * and what it declines is handled here or logged. Host callbacks may be empty, so each is tested
 * before it is called.
 */
#include "palette/CommandPaletteController.h"

#include "foundation/CategoryLogger.h"
#include "foundation/UnicodeText.h"
#include "palette/CommandPaletteQuickLaunchRequest.h"

namespace Quenlark {

namespace {

// Upper bound passed to the builder for the entries of one text.
constexpr std::size_t paletteLimit = 120;

} // namespace

CommandPaletteController::CommandPaletteController(CommandPaletteHost host, QObject *parent)
    : QObject(parent), m_host(std::move(host)) {}

// Opening while the palette is already shown reuses the model and replaces its text;
// visibleChanged is then not emitted again.
void CommandPaletteController::open(const QString &seed) {
    m_keptText = seed;
    if (!m_palette) {
        m_palette = new CommandPaletteViewModel(false, this);
        // The handlers are set before the seed text and before paletteChanged announces the model,
        // so nobody gets to see it unwired.
        m_palette->setItemsProvider([this](const std::string &text) { return items(text); });
        m_palette->setExecuteHandler(
            [this](const CommandPaletteItem &item, const QString &typed) { execute(item, typed); });
        m_palette->setDismissHandler([this] { close(); });
        // close() clears m_palette before it tears the model down, so a query change arriving
        // during the teardown leaves the kept text as it was.
        connect(m_palette, &CommandPaletteViewModel::queryChanged, this,
                [this] { m_keptText = m_palette ? m_palette->query() : m_keptText; });
        m_palette->setInitialQuery(seed);
        emit paletteChanged();
    } else {
        m_palette->setInitialQuery(seed);
    }
    if (!m_visible) {
        m_visible = true;
        emit visibleChanged();
    }
}

void CommandPaletteController::close() {
    if (m_palette) {
        // The view goes first, then its state; a later opening starts anew.
        CommandPaletteViewModel *closing = m_palette;
        // Cleared before any signal goes out, so a handler that calls close() again finds nothing
        // left to close.
        m_palette = nullptr;
        if (m_visible) {
            m_visible = false;
            emit visibleChanged();
        }
        emit paletteChanged();
        closing->disappear();
        // Deletion is deferred because close() can be running inside one of the model's own
        // handlers, and the model must outlive that call.
        closing->deleteLater();
        return;
    }
    if (m_visible) {
        m_visible = false;
        emit visibleChanged();
    }
}

// Built anew on each call from the host's current workflows and prompts, so no stale command is
// offered. Without a context callback the lists are empty.
std::vector<SlashCommandItem> CommandPaletteController::slashCommands() const {
    const CommandPaletteContext context =
        m_host.context ? m_host.context(ParsedCommandPaletteQuery::parse("/")) : CommandPaletteContext{};
    return paletteSlashCommands(context.workflows, context.prompts);
}

std::vector<CommandPaletteItem> CommandPaletteController::items(const std::string &text) const {
    const auto query = ParsedCommandPaletteQuery::parse(text);
    CommandPaletteContext context = m_host.context ? m_host.context(query) : CommandPaletteContext{};
    // Overwrites whatever the host supplied, so the commands listed come from the same function
    // that execute() and runSlashCommand() use for their lookup.
    context.slashCommands = paletteSlashCommands(context.workflows, context.prompts);
    auto items = buildCommandPaletteItems(text, context, paletteLimit);
    // The limit applied above covers the palette's own entries; those the host adds while
    // arranging are not counted against it.
    return m_host.arrange ? m_host.arrange(text, std::move(items)) : items;
}

void CommandPaletteController::notify(const QString &title, const QString &message, const QString &level) const {
    if (m_host.notify)
        m_host.notify(title, message, level);
}

void CommandPaletteController::execute(const CommandPaletteItem &item, const QString &typedText) {
    const std::string typed = typedText.toStdString();
    // Worked out while the palette is still open, from the text as typed and not from the kept
    // text, which is cleared below.
    const auto request = CommandPaletteQuickLaunchRequest::make(item.action, typed, slashCommands());
    // Must come before the action: "expandNewTabs", for one, opens the palette again, and closing
    // afterwards would hide it. The kept text is cleared before the action for the same reason, so
    // that the new seed survives.
    close();
    if (!typedText.isEmpty())
        m_keptText.clear();
    // A quick launch replaces the entry's own action; the two never both run.
    if (request) {
        if (m_host.quickLaunch)
            m_host.quickLaunch(request->workflow, request->prompt);
        return;
    }
    perform(item.action);
}

// Every kind with a case below returns true, even when the callback or destination it needs is
// absent. The result is false only for kinds that reach the default and that the host declined.
bool CommandPaletteController::perform(const CommandPaletteAction &action) {
    // The window performs what it can; the palette's own handling is the rest.
    if (m_host.perform && m_host.perform(action))
        return true;
    using Kind = CommandPaletteAction::Kind;
    switch (action.kind) {
    case Kind::navigate:
        if (action.destination && m_host.navigate)
            m_host.navigate(*action.destination);
        return true;
    case Kind::expandNewTabs: open(QStringLiteral("new ")); return true;
    case Kind::askAI:
        // A question of blanks only, such as "  ", reopens the palette with "?" so that one can be
        // typed; any other text leads to a notice and is not sent anywhere from here.
        if (trimmedWhitespaceAndNewlines(action.text).empty()) {
            open(QStringLiteral("?"));
        } else {
            notify(QStringLiteral("Ask AI"),
                   QStringLiteral("Open a terminal tab with your preferred agent CLI to ask: ") +
                       QString::fromStdString(action.text),
                   QStringLiteral("info"));
        }
        return true;
    case Kind::slashCommand: runSlashCommand(action.text); return true;
    case Kind::runWorkflow:
        if (action.workflow && m_host.quickLaunch)
            m_host.quickLaunch(*action.workflow, {});
        return true;
    case Kind::globalSearch:
        if (m_host.navigate)
            m_host.navigate(NavDestination(NavDestination::Kind::search));
        return true;
    case Kind::showShortcutCheatSheet: open(QStringLiteral(">shortcut")); return true;
    // Both kinds share one seed and leave the choice of tab to the palette's list.
    case Kind::openTabSwitcher:
    case Kind::findTab: open(QStringLiteral("workspace")); return true;
    case Kind::unsupported:
        notify(QStringLiteral("Command Palette"), QString::fromStdString(action.text), QStringLiteral("info"));
        return true;
    default: break;
    }
    CategoryLogger::ui().log(LogLevel::debug, "Palette action has no handler in this window",
                             LogMetadata{{"action", std::string(paletteActionKindName(action.kind))}});
    return false;
}

// Looks the name up again when it runs, because the workflows and prompts may have changed since
// the entry was listed. The name comes without its slash, which the notices add.
void CommandPaletteController::runSlashCommand(const std::string &name) {
    const auto commands = slashCommands();
    const SlashCommandItem *command = findSlashCommand(commands, name);
    if (!command) {
        notify(QStringLiteral("Slash Command"),
               QStringLiteral("Command /") + QString::fromStdString(name) +
                   QStringLiteral(" is not currently available."),
               QStringLiteral("warning"));
        return;
    }
    using K = SlashCommandAction::Kind;
    switch (command->action.kind) {
    case K::navigate:
        if (command->action.destination && m_host.navigate)
            m_host.navigate(*command->action.destination);
        return;
    case K::runWorkflow:
        if (command->action.workflow && m_host.quickLaunch)
            m_host.quickLaunch(*command->action.workflow, {});
        return;
    // The prompt is not run here: the window goes to the prompts screen and a notice tells how to
    // run it.
    case K::runQuenlarkPrompt:
        if (m_host.navigate)
            m_host.navigate(NavDestination(NavDestination::Kind::prompts));
        notify(QStringLiteral("Prompt Command"),
               QStringLiteral("Use /") + QString::fromStdString(name) +
                   QStringLiteral(" from an external agent terminal to run this prompt with arguments."),
               QStringLiteral("info"));
        return;
    case K::toggleDeveloperDebug:
        // Sent through perform() so that the host gets the first chance; the switch there has no
        // case for this kind, so a refusal ends in the log.
        perform(CommandPaletteAction::of(CommandPaletteAction::Kind::toggleDeveloperDebug));
        return;
    case K::showHelp: open(QStringLiteral(">")); return;
    case K::quit:
        if (m_host.quit)
            m_host.quit();
        return;
    }
}

// The host is asked first, then the palette, quit and palette shortcut commands are tried here.
// Returning true consumes the key.
bool CommandPaletteController::handleShortcutCommand(const KeyboardShortcutCommand &command) {
    if (m_host.performShortcut && m_host.performShortcut(command))
        return true;
    if (command.kind == KeyboardShortcutCommand::Kind::palette) {
        // A palette command without an action is not handled, so the key is passed on.
        return command.paletteAction && perform(*command.paletteAction);
    }
    if (command.kind == KeyboardShortcutCommand::Kind::quit) {
        // Without a quit callback the key is reported as unhandled, whereas the slash command for
        // quitting just does nothing.
        if (!m_host.quit)
            return false;
        m_host.quit();
        return true;
    }
    if (command.kind == KeyboardShortcutCommand::Kind::shortcut) {
        switch (command.action) {
        // The empty seed also resets the kept text, so this shortcut starts with a blank query.
        case ShortcutAction::commandPalette: open(QString()); return true;
        case ShortcutAction::commandPaletteCommandMode: open(QStringLiteral(">")); return true;
        case ShortcutAction::commandPaletteAskAI: open(QStringLiteral("?")); return true;
        case ShortcutAction::showShortcutCheatSheet: open(QStringLiteral(">shortcut")); return true;
        // Leaves only the switch, so other shortcuts reach the log line below and return false.
        default: break;
        }
    }
    CategoryLogger::ui().log(LogLevel::debug, "Shortcut has no handler in this window",
                             LogMetadata{{"action", std::string(shortcutActionId(command.action))}});
    return false;
}

} // namespace Quenlark

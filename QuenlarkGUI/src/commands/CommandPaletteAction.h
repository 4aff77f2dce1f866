#pragma once
// CommandPaletteAction: what choosing a palette entry (or completing a chord)
// asks of the main window. One kind and the payload that kind carries.

#include "commands/NavDestination.h"
#include "models/Workflow.h"

#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

struct CommandPaletteAction {
    enum class Kind {
        navigate,         // destination
        selectSidebarTab, // text: the sidebar entry id
        newTerminal,
        newTab, // text: the new-tab selection
        expandNewTabs,
        openMarkdownFilePicker,
        closeCurrentTab,
        askAI,        // text: the question
        slashCommand, // text: the command name
        runWorkflow,  // workflow
        openFile,     // text: the path
        globalSearch, // text
        refreshCurrentView,
        cancelCurrentOperation,
        toggleDeveloperDebug,
        switchToTabIndex, // index
        nextVisibleTab,
        previousVisibleTab,
        showShortcutCheatSheet,
        openTabSwitcher,
        findTab,
        unsupported, // text: the message
    };

    Kind kind = Kind::unsupported;
    std::string text;
    int index = 0;
    std::optional<NavDestination> destination;
    std::optional<Workflow> workflow;

    static CommandPaletteAction of(Kind kind) { return {kind, {}, 0, {}, {}}; }
    static CommandPaletteAction withText(Kind kind, std::string text) { return {kind, std::move(text), 0, {}, {}}; }
    static CommandPaletteAction navigate(NavDestination destination) {
        return {Kind::navigate, {}, 0, std::move(destination), {}};
    }
    static CommandPaletteAction runWorkflow(Workflow workflow) {
        return {Kind::runWorkflow, {}, 0, {}, std::move(workflow)};
    }
    static CommandPaletteAction switchToTabIndex(int index) { return {Kind::switchToTabIndex, {}, index, {}, {}}; }

    friend bool operator==(const CommandPaletteAction &, const CommandPaletteAction &) = default;
};

// The kind's name as the shell's handler reads it ("navigate", "askAI", ...).
std::string_view paletteActionKindName(CommandPaletteAction::Kind kind);

} // namespace Quenlark

#pragma once
// The palette's entries for a typed text: the mode's sources (fixed commands,
// destinations, open tabs, runs, workflows, slash commands, files, an ask
// entry), filtered by the search text in the palette's normal form and cut to a
// limit; entries a caller supplies are tied to workflows and merged in front.
// Pure.

#include "commands/CommandPaletteAction.h"
#include "commands/CommandPaletteQuery.h"
#include "commands/ShortcutAction.h"
#include "commands/SlashCommand.h"
#include "models/Landing.h"
#include "models/QuenlarkIssue.h"
#include "models/QuenlarkPrompt.h"
#include "models/Ticket.h"
#include "models/Workflow.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct CommandPaletteItem {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string icon;
    std::string section;
    std::vector<std::string> keywords;
    std::optional<std::string> shortcut; // display text in this platform's key names
    CommandPaletteAction action;
    bool isEnabled = true;

    friend bool operator==(const CommandPaletteItem &, const CommandPaletteItem &) = default;
};

// One entry of the sidebar as the palette reads it.
struct PaletteSidebarEntry {
    enum class Kind { run, terminal };
    std::string id;
    Kind kind = Kind::terminal;
    std::string title;
    std::string preview;
};

// One open run tab.
struct PaletteRunTab {
    std::string runId;
    std::string title;
    std::string preview;
};

struct CommandPaletteContext {
    std::optional<NavDestination> destination;
    std::vector<PaletteSidebarEntry> sidebarTabs;
    std::vector<PaletteRunTab> runTabs;
    std::vector<Workflow> workflows;
    std::vector<QuenlarkPrompt> prompts;
    std::vector<QuenlarkIssue> issues;
    std::vector<Ticket> tickets;
    std::vector<Landing> landings;
    std::vector<SlashCommandItem> slashCommands;
    std::vector<std::string> files;
    bool developerToolsEnabled = false;
    // The key text of an action where the window's focus is ("Ctrl+T"); none:
    // the default keys outside a terminal.
    std::function<std::string(ShortcutAction)> shortcutText;
};

std::vector<CommandPaletteItem> buildCommandPaletteItems(const std::string &text, const CommandPaletteContext &context,
                                                         std::size_t limit,
                                                         const std::vector<CommandPaletteItem> &supplied = {});

// The destinations the palette lists, in its order (home, live run, run
// inspector and terminal commands have no entry).
const std::vector<NavDestination> &paletteDestinations();

// Entries that perform an action show its key through `shortcutText` (none:
// the defaults outside a terminal).
std::vector<CommandPaletteItem>
fixedPaletteCommands(bool developerToolsEnabled, const std::function<std::string(ShortcutAction)> &shortcutText = {});
std::vector<CommandPaletteItem>
destinationPaletteItems(bool developerToolsEnabled,
                        const std::function<std::string(ShortcutAction)> &shortcutText = {});
std::vector<CommandPaletteItem> slashPaletteItems(const std::vector<SlashCommandItem> &commands,
                                                  const std::string &searchText);
CommandPaletteItem askPaletteItem(const std::string &searchText);
CommandPaletteItem filePaletteItem(const std::string &path);

bool paletteItemMatches(const CommandPaletteItem &item, const std::string &normalizedQuery);
std::string workflowPaletteSubtitle(const Workflow &workflow);

bool isWorkflowLikeItem(const CommandPaletteItem &item);
std::string workflowItemDedupeName(const CommandPaletteItem &item);
std::string paletteItemDedupeKey(const CommandPaletteItem &item);
std::vector<CommandPaletteItem> resolveSuppliedWorkflowItems(const std::vector<CommandPaletteItem> &supplied,
                                                             const ParsedCommandPaletteQuery &query,
                                                             const std::vector<Workflow> &workflows);
std::vector<CommandPaletteItem> mergePaletteItems(const std::vector<CommandPaletteItem> &supplied,
                                                  const std::vector<CommandPaletteItem> &built, std::size_t limit);

// The row selection a text starts with: -1 when it asks for a new tab with
// nothing after "new " (open-anything mode), else 0.
int newTabDefaultSelection(const std::string &text);

} // namespace Quenlark

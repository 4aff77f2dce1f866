#pragma once
// Quick launch from the palette: a workflow's name followed by free text
// ("deploy add a retry step", or "/workflow:deploy add a retry step") launches
// the workflow with the text as its prompt when its entry is chosen. Pure.

#include "commands/CommandPaletteAction.h"
#include "commands/SlashCommand.h"
#include "models/Workflow.h"

#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct CommandPaletteQuickLaunchRequest {
    Workflow workflow;
    std::string prompt;

    // A request for a chosen workflow entry (always, with an empty prompt when
    // none was typed) or a workflow slash command followed by a prompt.
    static std::optional<CommandPaletteQuickLaunchRequest> make(const CommandPaletteAction &action,
                                                                const std::string &typedText,
                                                                const std::vector<SlashCommandItem> &slashCommands);

    friend bool operator==(const CommandPaletteQuickLaunchRequest &,
                           const CommandPaletteQuickLaunchRequest &) = default;
};

// The text after the first space when the word before it is one of the names
// (compared lower-cased); a leading "/" or ">" is dropped first.
std::optional<std::string> extractQuickLaunchPrompt(const std::string &text, const std::vector<std::string> &names);

} // namespace Quenlark

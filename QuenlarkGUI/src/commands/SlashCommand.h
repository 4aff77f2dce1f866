#pragma once
// Slash commands of the palette: twelve built-ins (screens, a terminal, help,
// developer diagnostics, quit), one per workflow and one per prompt file; the
// split of typed "/name arguments" input; and the ranking of commands against
// the typed name. Pure.

#include "commands/NavDestination.h"
#include "models/QuenlarkPrompt.h"
#include "models/Workflow.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quenlark {

enum class SlashCommandCategory { quenlark, workflow, prompt, action };

std::string_view slashCommandCategoryName(SlashCommandCategory category); // "Quenlark", "Workflow", ...
// The palette icon of the category.
std::string_view slashCommandCategoryIcon(SlashCommandCategory category);

struct SlashCommandAction {
    enum class Kind { navigate, runWorkflow, runQuenlarkPrompt, toggleDeveloperDebug, showHelp, quit };
    Kind kind = Kind::showHelp;
    std::optional<NavDestination> destination; // navigate
    std::optional<Workflow> workflow;          // runWorkflow
    std::string promptId;                      // runQuenlarkPrompt
    friend bool operator==(const SlashCommandAction &, const SlashCommandAction &) = default;
};

struct SlashCommandItem {
    std::string id;
    std::string name;
    std::string title;
    std::string description;
    SlashCommandCategory category = SlashCommandCategory::action;
    std::vector<std::string> aliases;
    SlashCommandAction action;

    static std::vector<SlashCommandItem> builtIns();
    static SlashCommandItem forWorkflow(const Workflow &workflow);
    static SlashCommandItem forPrompt(const QuenlarkPrompt &prompt);
    static std::vector<SlashCommandItem> workflowItems(const std::vector<Workflow> &workflows);
    static std::vector<SlashCommandItem> promptItems(const std::vector<QuenlarkPrompt> &prompts);
    // The commands matching the typed text's name, best first (see slashCommandScore).
    static std::vector<SlashCommandItem> matching(const std::string &typed,
                                                  const std::vector<SlashCommandItem> &commands);

    friend bool operator==(const SlashCommandItem &, const SlashCommandItem &) = default;
};

// Built-ins, then the workflows' commands, then the prompts'.
std::vector<SlashCommandItem> paletteSlashCommands(const std::vector<Workflow> &workflows,
                                                   const std::vector<QuenlarkPrompt> &prompts);

// The last path component without extension, folded and lower-cased, blanks as "-".
std::string slashCommandSlug(std::string_view base);

// "/name args" → (name, args); none when the trimmed text does not start with "/".
std::optional<std::pair<std::string, std::string>> parseSlashCommandInput(const std::string &text);

inline constexpr int slashCommandNoMatch = std::numeric_limits<int>::max();
// 0 exact name (or empty query), 1 alias, 10 name prefix, 20 title prefix,
// 30 contained anywhere, slashCommandNoMatch otherwise.
int slashCommandScore(const std::string &typedName, const SlashCommandItem &command);

// The first command of the list with exactly that name.
const SlashCommandItem *findSlashCommand(const std::vector<SlashCommandItem> &commands, const std::string &name);

} // namespace Quenlark

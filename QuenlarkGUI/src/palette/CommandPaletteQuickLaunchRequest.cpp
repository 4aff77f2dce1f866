/*
 * Turns a chosen palette entry and the typed text into a workflow with its prompt. make handles
 * slash commands that run a workflow and direct workflow entries, and gives nothing for other
 * actions. Both paths hand the typed text and the names that may precede the prompt to
 * extractQuickLaunchPrompt. A slash command without a prompt yields no request, while a workflow
 * entry goes on with an empty one.
 */
#include "palette/CommandPaletteQuickLaunchRequest.h"

#include "commands/CommandPaletteQuery.h"
#include "foundation/UnicodeText.h"

namespace Quenlark {

namespace {

// Trims blanks (white space without line breaks) at both ends.
std::string_view trimmedBlanks(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> extractQuickLaunchPrompt(const std::string &input, const std::vector<std::string> &names) {
    std::string_view text = trimmedWhitespaceAndNewlines(input);
    if (text.empty())
        return std::nullopt;
    // Only one leading sign goes, along with the blanks after it, so "/ deploy add tests" is read
    // as "deploy add tests".
    if (text.front() == '/' || text.front() == '>')
        text = trimmedBlanks(text.substr(1));
    // The first space ends the name: "deploy add tests" splits into "deploy" and "add tests",
    // while "deploy" alone has no prompt and gives nothing.
    const auto space = text.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const std::string head = lowercased(text.substr(0, space));
    const std::string_view rest = trimmedBlanks(text.substr(space));
    if (rest.empty())
        return std::nullopt;
    for (const auto &name : names) {
        if (lowercased(name) == head)
            return std::string(rest);
    }
    return std::nullopt;
}

std::optional<CommandPaletteQuickLaunchRequest>
CommandPaletteQuickLaunchRequest::make(const CommandPaletteAction &action, const std::string &typedText,
                                       const std::vector<SlashCommandItem> &slashCommands) {
    if (action.kind == CommandPaletteAction::Kind::slashCommand) {
        const SlashCommandItem *command = findSlashCommand(slashCommands, action.text);
        // The workflow is tested here because it is dereferenced for the request below.
        if (!command || command->action.kind != SlashCommandAction::Kind::runWorkflow || !command->action.workflow)
            return std::nullopt;
        std::vector<std::string> names{command->name, command->title};
        names.insert(names.end(), command->aliases.begin(), command->aliases.end());
        const auto prompt = extractQuickLaunchPrompt(typedText, names);
        if (!prompt || prompt->empty())
            return std::nullopt;
        return CommandPaletteQuickLaunchRequest{*command->action.workflow, *prompt};
    }
    if (action.kind == CommandPaletteAction::Kind::runWorkflow && action.workflow) {
        const auto prompt = extractQuickLaunchPrompt(typedText, workflowSearchNames(*action.workflow));
        return CommandPaletteQuickLaunchRequest{*action.workflow, prompt.value_or(std::string())};
    }
    return std::nullopt;
}

} // namespace Quenlark

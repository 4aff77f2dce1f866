/*
 * Builds the slash commands the palette offers, reads typed input and ranks the commands against
 * it. paletteSlashCommands joins the fixed commands with those made from workflows and prompts,
 * each item carrying the action it stands for. SlashCommandItem::matching splits the typed text
 * with parseSlashCommandInput, scores every command on the name part alone and returns copies,
 * lowest score first. Nothing here runs an action, and no state is kept between calls.
 */
#include "commands/SlashCommand.h"

#include "commands/CommandPaletteQuery.h"
#include "foundation/UnicodeText.h"

#include <algorithm>

namespace Quenlark {

namespace {

// Typed text and command texts both go through this before they are compared, so case, accents and
// outer blanks make no difference to a match. Folding only one side would break the ranking.
std::string fold(std::string_view text) {
    return std::string(trimmedWhitespaceAndNewlines(foldedCaseAndDiacritics(lowercased(text))));
}

SlashCommandItem builtIn(std::string category, std::string name, std::string title, std::string description,
                         SlashCommandCategory kind, std::vector<std::string> aliases, SlashCommandAction action) {
    SlashCommandItem item;
    // The id has to be put together before name is moved from on the next line; "action" and
    // "quit" give "action.quit".
    item.id = category + "." + name;
    item.name = std::move(name);
    item.title = std::move(title);
    item.description = std::move(description);
    item.category = kind;
    item.aliases = std::move(aliases);
    item.action = std::move(action);
    return item;
}

SlashCommandAction navigateTo(NavDestination destination) {
    // The braces fill kind, destination, workflow and promptId by position, so a change to the
    // member order in SlashCommandAction must be carried over to each such list.
    return {SlashCommandAction::Kind::navigate, std::move(destination), {}, {}};
}

SlashCommandAction plain(SlashCommandAction::Kind kind) { return {kind, {}, {}, {}}; }

} // namespace

std::string_view slashCommandCategoryName(SlashCommandCategory category) {
    switch (category) {
    case SlashCommandCategory::quenlark: return "Quenlark";
    case SlashCommandCategory::workflow: return "Workflow";
    case SlashCommandCategory::prompt: return "Prompt";
    case SlashCommandCategory::action: return "Action";
    }
    // Reached only by a value that is none of the enumerators. Without a default label, compilers
    // can warn when a new category has no case.
    return "Action";
}

std::string_view slashCommandCategoryIcon(SlashCommandCategory category) {
    switch (category) {
    case SlashCommandCategory::quenlark: return "square.grid.2x2";
    case SlashCommandCategory::workflow: return "arrow.triangle.branch";
    case SlashCommandCategory::prompt: return "doc.text";
    case SlashCommandCategory::action: return "bolt";
    }
    return "bolt";
}

// These names have no prefix, while the generated ones start with "workflow:" or "prompt:", so a
// generated command cannot take the name of a built-in.
std::vector<SlashCommandItem> SlashCommandItem::builtIns() {
    using C = SlashCommandCategory;
    using K = SlashCommandAction::Kind;
    return {
        builtIn("quenlark", "dashboard", "Dashboard", "Open the Quenlark overview.", C::quenlark, {"overview"},
                navigateTo(NavDestination(NavDestination::Kind::dashboard))),
        builtIn("quenlark", "runs", "Runs", "Browse workflow runs.", C::quenlark, {"run"},
                navigateTo(NavDestination(NavDestination::Kind::runs))),
        builtIn("quenlark", "workflows", "Workflows", "Browse workflows.", C::quenlark, {"workflow"},
                navigateTo(NavDestination(NavDestination::Kind::workflows))),
        builtIn("quenlark", "approvals", "Approvals", "Review pending approvals.", C::quenlark, {"approval"},
                navigateTo(NavDestination(NavDestination::Kind::approvals))),
        builtIn("quenlark", "prompts", "Prompts", "Browse prompt files.", C::quenlark, {"prompt"},
                navigateTo(NavDestination(NavDestination::Kind::prompts))),
        builtIn("quenlark", "tickets", "Tickets", "Browse tickets.", C::quenlark, {"ticket"},
                navigateTo(NavDestination(NavDestination::Kind::tickets))),
        builtIn("quenlark", "issues", "Issues", "Browse issues.", C::quenlark, {"issue"},
                navigateTo(NavDestination(NavDestination::Kind::issues))),
        builtIn("quenlark", "changes", "Changes", "Open Quenlark changes.", C::quenlark, {"vcs"},
                navigateTo(NavDestination(NavDestination::Kind::changes))),
        builtIn("action", "terminal", "Terminal", "Open a terminal.", C::action, {"term", "shell"},
                navigateTo(NavDestination::terminal(QStringLiteral("default")))),
        builtIn("action", "help", "Help", "Show available slash commands.", C::action, {"?"}, plain(K::showHelp)),
        builtIn("action", "debug", "Developer Debug", "Toggle developer diagnostics.", C::action, {"dev"},
                plain(K::toggleDeveloperDebug)),
        builtIn("action", "quit", "Quit", "Quit QuenlarkGUI.", C::action, {"exit"}, plain(K::quit)),
    };
}

// Only the file's own name counts: "flows/Nightly Build.tsx" loses its folder and extension, is
// folded to "nightly build" and ends as "nightly-build". Files of the same name in different
// folders therefore get the same slug.
std::string slashCommandSlug(std::string_view base) {
    std::string slug = fold(fileNameWithoutExtension(fileNameOfPath(base)));
    // A blank would end the name when the command is typed, since parseSlashCommandInput cuts at
    // the first white space.
    std::replace(slug.begin(), slug.end(), ' ', '-');
    return slug;
}

SlashCommandItem SlashCommandItem::forWorkflow(const Workflow &workflow) {
    const auto path = workflow.normalizedRelativePath();
    SlashCommandItem item;
    // The path is preferred as the source of the slug, and the workflow's name stands in when
    // there is none. A slug of "deploy" makes the name "workflow:deploy" and the id
    // "workflow.workflow:deploy".
    item.name = "workflow:" + slashCommandSlug(path ? *path : workflow.name);
    item.id = "workflow." + item.name;
    item.title = workflow.name;
    item.description = path ? *path : "Run workflow.";
    item.category = SlashCommandCategory::workflow;
    item.action = {SlashCommandAction::Kind::runWorkflow, {}, workflow, {}};
    return item;
}

SlashCommandItem SlashCommandItem::forPrompt(const QuenlarkPrompt &prompt) {
    // The title keeps the file's extension while the name loses it: an entry file
    // "prompts/review.md" is titled "review.md" and called "prompt:review". The action refers to
    // the prompt by its id, not by this file.
    const std::string base = prompt.entryFile ? fileNameOfPath(*prompt.entryFile) : prompt.id;
    SlashCommandItem item;
    item.name = "prompt:" + slashCommandSlug(base);
    item.id = "prompt." + item.name;
    item.title = base;
    item.description = prompt.entryFile ? *prompt.entryFile : "Run prompt.";
    item.category = SlashCommandCategory::prompt;
    item.action = {SlashCommandAction::Kind::runQuenlarkPrompt, {}, {}, prompt.id};
    return item;
}

std::vector<SlashCommandItem> SlashCommandItem::workflowItems(const std::vector<Workflow> &workflows) {
    std::vector<SlashCommandItem> items;
    for (const auto &workflow : workflows)
        items.push_back(forWorkflow(workflow));
    return items;
}

std::vector<SlashCommandItem> SlashCommandItem::promptItems(const std::vector<QuenlarkPrompt> &prompts) {
    std::vector<SlashCommandItem> items;
    for (const auto &prompt : prompts)
        items.push_back(forPrompt(prompt));
    return items;
}

std::vector<SlashCommandItem> paletteSlashCommands(const std::vector<Workflow> &workflows,
                                                   const std::vector<QuenlarkPrompt> &prompts) {
    auto commands = SlashCommandItem::builtIns();
    // The returned vector lives until the loop ends, so its items can be moved out instead of
    // copied.
    for (auto &item : SlashCommandItem::workflowItems(workflows))
        commands.push_back(std::move(item));
    for (auto &item : SlashCommandItem::promptItems(prompts))
        commands.push_back(std::move(item));
    return commands;
}

// No value means the text is not a slash command at all, whereas a lone "/" gives an empty name
// and empty arguments. Callers have to keep the two apart: the empty name matches every command,
// no value matches none.
std::optional<std::pair<std::string, std::string>> parseSlashCommandInput(const std::string &text) {
    const std::string_view trimmedText = trimmedWhitespaceAndNewlines(text);
    if (trimmedText.empty() || trimmedText.front() != '/')
        return std::nullopt;
    const std::string_view rest = trimmedText.substr(1);
    if (rest.empty())
        return std::pair<std::string, std::string>{};
    // The name runs to the first white-space character.
    const auto pieces = splitOnWhitespace(rest);
    // A blank right after the slash means no name was typed: "/ foo" gives an empty name with
    // "foo" as the arguments.
    if (pieces.empty() || !rest.starts_with(pieces.front()))
        return std::pair<std::string, std::string>{std::string(), std::string(trimmedWhitespaceAndNewlines(rest))};
    const std::string &name = pieces.front();
    // "/workflow:deploy prod now" gives "workflow:deploy" and "prod now"; blanks inside the
    // arguments stay as typed.
    return std::pair<std::string, std::string>{name,
                                               std::string(trimmedWhitespaceAndNewlines(rest.substr(name.size())))};
}

// The tests run from the best score to the worst and the first hit decides, so their order
// matters. For the "terminal" built-in, "shell" is an alias and scores 1, "termi" starts the name
// and scores 10, and "she" is only found inside an alias and scores 30.
int slashCommandScore(const std::string &typedName, const SlashCommandItem &command) {
    const std::string q = fold(typedName);
    // With nothing typed after the slash every command ties at 0, which leaves the order to the
    // name comparison in matching.
    if (q.empty())
        return 0;
    const std::string name = fold(command.name);
    if (name == q)
        return 0;
    std::vector<std::string> aliases;
    for (const auto &alias : command.aliases)
        aliases.push_back(fold(alias));
    if (std::find(aliases.begin(), aliases.end(), q) != aliases.end())
        return 1;
    if (name.starts_with(q))
        return 10;
    const std::string title = fold(command.title);
    if (title.starts_with(q))
        return 20;
    const auto contains = [&q](const std::string &text) { return text.find(q) != std::string::npos; };
    if (contains(name) || contains(title) || contains(fold(command.description)) ||
        std::any_of(aliases.begin(), aliases.end(), contains))
        return 30;
    return slashCommandNoMatch;
}

std::vector<SlashCommandItem> SlashCommandItem::matching(const std::string &typed,
                                                         const std::vector<SlashCommandItem> &commands) {
    const auto parsed = parseSlashCommandInput(typed);
    if (!parsed)
        return {};
    // The pointers refer to the caller's list, which stays unchanged here, so sorting moves small
    // pairs and only the matches are copied at the end.
    std::vector<std::pair<int, const SlashCommandItem *>> scored;
    for (const auto &command : commands) {
        const int score = slashCommandScore(parsed->first, command);
        if (score != slashCommandNoMatch)
            scored.emplace_back(score, &command);
    }
    // Equal scores are ordered by name, byte by byte, and the stable sort keeps list order for
    // equal names. For "/prompt", the built-in "prompts" comes first through its alias (1), ahead
    // of "prompt:review" as a name prefix (10).
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second->name < b.second->name;
    });
    std::vector<SlashCommandItem> result;
    for (const auto &entry : scored)
        result.push_back(*entry.second);
    return result;
}

// Unlike the ranking, this compares names without folding, so case counts. The result points into
// the given vector and holds only as long as that element stays in place; it is null when no name
// fits.
const SlashCommandItem *findSlashCommand(const std::vector<SlashCommandItem> &commands, const std::string &name) {
    for (const auto &command : commands) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

} // namespace Quenlark

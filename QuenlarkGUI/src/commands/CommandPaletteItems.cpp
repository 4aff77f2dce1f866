/*
 * Turns typed text into palette rows. buildCommandPaletteItems parses the text into a mode and a
 * search text, gathers rows from that mode's sources, filters them with paletteItemMatches and
 * cuts them to the limit. Rows supplied by the caller take another path:
 * resolveSuppliedWorkflowItems ties them to known workflows, then mergePaletteItems puts them
 * ahead of the built rows. Tying comes before merging because the dedupe key depends on the action
 * a row carries. Apart from two lists of defaults built once, nothing is kept between calls.
 */
#include "commands/CommandPaletteItems.h"

#include "commands/ShortcutKeyMap.h"
#include "foundation/UnicodeText.h"

#include <set>

namespace Quenlark {

namespace {

using Kind = CommandPaletteAction::Kind;

// Shared constructor for the rows built here, which all start enabled. The shortcut comes last
// among the parameters so that rows without a key can leave it out.
CommandPaletteItem item(std::string id, std::string title, std::string subtitle, std::string icon, std::string section,
                        std::vector<std::string> keywords, CommandPaletteAction action,
                        std::optional<std::string> shortcut = {}) {
    // The values fill the struct by position, so their order must follow the fields of
    // CommandPaletteItem. There the shortcut stands before the action, the reverse of the
    // parameter order.
    return {std::move(id),       std::move(title),   std::move(subtitle),
            std::move(icon),     std::move(section), std::move(keywords),
            std::move(shortcut), std::move(action),  true};
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The text that identifies a workflow: its normalized relative path, or its id when it has none.
// Row ids and dedupe keys both start from it, so the two agree on what counts as the same
// workflow.
std::string workflowKeyPath(const Workflow &workflow) {
    const auto path = workflow.normalizedRelativePath();
    return path ? *path : workflow.id;
}

// The keywords are the workflow's search names, so a row can be found by id, path or file name as
// well as by its title.
CommandPaletteItem workflowItem(const Workflow &workflow) {
    return item("workflow:" + workflowKeyPath(workflow), workflow.name, workflowPaletteSubtitle(workflow),
                "arrow.triangle.branch", "Workflows", workflowSearchNames(workflow),
                CommandPaletteAction::runWorkflow(workflow));
}

using ShortcutTextOf = std::function<std::string(ShortcutAction)>;

// The action's key from the caller, else its default outside a terminal.
std::string keyText(const ShortcutTextOf &shortcutText, ShortcutAction action) {
    // A caller's function has the last word: even an empty text from it is used as it is, with no
    // fallback to the defaults.
    if (shortcutText)
        return shortcutText(action);
    // Built on the first call that needs it and reused afterwards, since the default keys are the
    // same for every row.
    static const ShortcutKeyMap defaults = ShortcutKeyMap::defaults();
    return defaults.text(action, ShortcutFocus::elsewhere);
}

} // namespace

const std::vector<NavDestination> &paletteDestinations() {
    using K = NavDestination::Kind;
    // The list is built once and returned by reference, so callers may hold on to the reference
    // but must not expect the list to change.
    static const std::vector<NavDestination> list = [] {
        std::vector<NavDestination> destinations;
        // The order of the kinds here is the order of the rows in the palette. The terminal is
        // made by its own factory with "default", while the others are built from the kind alone.
        for (K kind : {K::dashboard, K::vcsDashboard, K::agents,    K::terminal,   K::runs,    K::snapshots,
                       K::workflows, K::triggers,     K::approvals, K::prompts,    K::search,  K::memory,
                       K::scores,    K::sql,          K::logs,      K::workspaces, K::changes, K::pelloryWorkflows,
                       K::landings,  K::tickets,      K::issues,    K::settings})
            destinations.push_back(kind == K::terminal ? NavDestination::terminal(QStringLiteral("default"))
                                                       : NavDestination(kind));
        return destinations;
    }();
    return list;
}

// The search text serves as title and keyword, so the row passes the builder's filter for that
// same text. With no text the title reads "Ask AI", but the action still carries the empty
// question.
CommandPaletteItem askPaletteItem(const std::string &searchText) {
    return item("ask:" + searchText, searchText.empty() ? "Ask AI" : searchText, "Ask about this workspace.",
                "sparkles", "AI", {searchText}, CommandPaletteAction::withText(Kind::askAI, searchText));
}

// The title shows the last path component and the subtitle the whole path. A search for a folder
// name therefore finds the file too.
CommandPaletteItem filePaletteItem(const std::string &path) {
    return item("file:" + path, fileNameOfPath(path), path, "doc.text", "Files", {path},
                CommandPaletteAction::withText(Kind::openFile, path));
}

std::vector<CommandPaletteItem> fixedPaletteCommands(bool developerToolsEnabled, const ShortcutTextOf &shortcutText) {
    using A = ShortcutAction;
    // Binds the caller's key source once, so each row below names just its action.
    const auto key = [&shortcutText](A action) { return keyText(shortcutText, action); };
    std::vector<CommandPaletteItem> items{
        item("command.new-terminal", "New Terminal Workspace", "Open a terminal.", "terminal.fill", "Commands",
             {"new", "terminal"}, CommandPaletteAction::of(Kind::newTerminal), key(A::newTerminal)),
        item("command.close-tab", "Close Current Tab", "Close the active workspace tab.", "xmark", "Commands",
             {"close", "tab"}, CommandPaletteAction::of(Kind::closeCurrentTab), key(A::closeCurrentTab)),
        item("command.refresh", "Refresh Current View", "Reload the active view.", "arrow.clockwise", "Commands",
             {"refresh", "reload"}, CommandPaletteAction::of(Kind::refreshCurrentView), key(A::refreshCurrentView)),
        item("command.global-search", "Global Search", "Search code, issues, and repos.", "magnifyingglass", "Commands",
             {"search"}, CommandPaletteAction::withText(Kind::globalSearch, ""), key(A::globalSearch)),
        item("command.shortcuts", "Keyboard Shortcuts", "Show configured shortcuts.", "keyboard", "Commands",
             {"keyboard", "shortcuts"}, CommandPaletteAction::of(Kind::showShortcutCheatSheet),
             key(A::showShortcutCheatSheet)),
    };
    // Appended last, so turning developer tools on leaves the order of the other commands
    // unchanged.
    if (developerToolsEnabled)
        items.push_back(item("command.debug", "Toggle Developer Debug", "Show diagnostics.", "wrench.and.screwdriver",
                             "Commands", {"developer", "debug"}, CommandPaletteAction::of(Kind::toggleDeveloperDebug),
                             key(A::toggleDeveloperDebug)));
    return items;
}

std::vector<CommandPaletteItem> destinationPaletteItems(bool developerToolsEnabled,
                                                        const ShortcutTextOf &shortcutText) {
    std::vector<CommandPaletteItem> items;
    for (const NavDestination &destination : paletteDestinations()) {
        const std::string title = destination.title().toStdString();
        // The id comes from the normalized title, so a changed title also changes the id.
        items.push_back(item("route:" + normalizePaletteText(title), title, "Navigate to " + title + ".",
                             destination.icon().toStdString(), "Destinations", {title},
                             CommandPaletteAction::navigate(destination)));
    }
    if (developerToolsEnabled)
        items.push_back(item("route:developer-debug", "Developer Debug", "Toggle developer diagnostics.",
                             "wrench.and.screwdriver", "Destinations", {"developer", "debug"},
                             CommandPaletteAction::of(Kind::toggleDeveloperDebug),
                             keyText(shortcutText, ShortcutAction::toggleDeveloperDebug)));
    return items;
}

// Narrows the commands with SlashCommandItem::matching, then makes one row for each command it
// returns, in that order.
std::vector<CommandPaletteItem> slashPaletteItems(const std::vector<SlashCommandItem> &commands,
                                                  const std::string &searchText) {
    std::vector<CommandPaletteItem> items;
    // The parser has already removed the leading slash, so it is put back here: typing "/he" gives
    // the search text "he" and matches with "/he".
    for (const auto &command : SlashCommandItem::matching("/" + searchText, commands)) {
        // Aliases go into the keywords because buildCommandPaletteItems filters these rows again.
        // Without them, a command matched by an alias alone would be dropped there.
        std::vector<std::string> keywords{command.name, command.title};
        keywords.insert(keywords.end(), command.aliases.begin(), command.aliases.end());
        items.push_back(item("slash:" + command.name, "/" + command.name, command.description,
                             std::string(slashCommandCategoryIcon(command.category)), "Slash Commands",
                             std::move(keywords), CommandPaletteAction::withText(Kind::slashCommand, command.name)));
    }
    return items;
}

std::string workflowPaletteSubtitle(const Workflow &workflow) {
    if (workflow.relativePath) {
        // The trimmed view points into the workflow's own string, so it is copied into the result
        // before returning. A path of blanks alone gives the plain "Workflow" subtitle.
        const std::string_view path = trimmedWhitespaceAndNewlines(*workflow.relativePath);
        if (!path.empty())
            return "Workflow \xC2\xB7 " + std::string(path);
    }
    return "Workflow";
}

// The query must already be in normal form, because only the row's own texts are normalized here.
// A row matches when the whole query occurs inside one of its texts; words spread over several
// texts do not count.
bool paletteItemMatches(const CommandPaletteItem &entry, const std::string &normalizedQuery) {
    std::vector<std::string> texts{entry.title, entry.subtitle};
    texts.insert(texts.end(), entry.keywords.begin(), entry.keywords.end());
    for (const auto &text : texts) {
        const std::string normal = normalizePaletteText(text);
        // Texts made up of punctuation normalize to nothing and are skipped. Otherwise an empty
        // query would match them, as an empty string is found in any string.
        if (!normal.empty() && contains(normal, normalizedQuery))
            return true;
    }
    // Workflow rows get a second chance with the first word alone, so text typed after a
    // workflow's name does not hide it. "deploy now" is not contained in "deploy", but its first
    // token "deploy" is.
    if (entry.action.kind == Kind::runWorkflow && entry.action.workflow) {
        if (const auto token = firstSearchToken(normalizedQuery)) {
            for (const auto &name : workflowSearchNames(*entry.action.workflow)) {
                if (contains(normalizePaletteText(name), *token))
                    return true;
            }
        }
    }
    return false;
}

// Any one of three signs is enough: section, icon or id. The id test works on the normal form,
// where "workflow:a" has lost its colon and reads "workflowa".
bool isWorkflowLikeItem(const CommandPaletteItem &entry) {
    return normalizePaletteText(entry.section) == "workflows" || entry.icon == "arrow.triangle.branch" ||
           normalizePaletteText(entry.id).starts_with("workflow");
}

// Takes the first of title, subtitle and id that still has text after normalizing, and returns an
// empty name when none does.
std::string workflowItemDedupeName(const CommandPaletteItem &entry) {
    for (const auto *text : {&entry.title, &entry.subtitle, &entry.id}) {
        std::string normal = normalizePaletteText(*text);
        if (!normal.empty())
            return normal;
    }
    return {};
}

// Two rows with equal keys count as the same entry when merging. The prefix keeps the kinds apart:
// a file and a question that share the text "a" become "file:a" and "ask:a".
std::string paletteItemDedupeKey(const CommandPaletteItem &entry) {
    const CommandPaletteAction &action = entry.action;
    // The kinds listed here are keyed by what they act on, not by the row's id, so rows from
    // different sources that do the same thing collapse into one. The rest fall through to the
    // tests below.
    switch (action.kind) {
    case Kind::navigate:
        return "navigate:" +
               normalizePaletteText(action.destination ? action.destination->title().toStdString() : std::string());
    case Kind::selectSidebarTab: return "tab:" + action.text;
    case Kind::askAI: return "ask:" + action.text;
    case Kind::slashCommand: return "slash:" + action.text;
    case Kind::openFile: return "file:" + action.text;
    case Kind::runWorkflow:
        // Normalizing drops slashes and dots and turns underscores into hyphens, so
        // "flows/my_job.tsx" gives "workflow:flowsmy-jobtsx".
        return "workflow:" + normalizePaletteText(action.workflow ? workflowKeyPath(*action.workflow) : "");
    default: break;
    }
    // A row that looks like a workflow but carries no workflow action is keyed by its visible
    // name, since there is no path to use.
    if (isWorkflowLikeItem(entry))
        return "workflow:" + workflowItemDedupeName(entry);
    return "id:" + normalizePaletteText(entry.id);
}

std::vector<CommandPaletteItem> resolveSuppliedWorkflowItems(const std::vector<CommandPaletteItem> &supplied,
                                                             const ParsedCommandPaletteQuery &,
                                                             const std::vector<Workflow> &workflows) {
    std::vector<CommandPaletteItem> resolved;
    for (const auto &entry : supplied) {
        // Rows that already run a workflow, or do not look like one, pass through untouched. Each
        // supplied row yields exactly one result, in the same order.
        if (entry.action.kind == Kind::runWorkflow || !isWorkflowLikeItem(entry)) {
            resolved.push_back(entry);
            continue;
        }
        const std::string titleForm = normalizePaletteText(entry.title);
        const std::string subtitleForm = normalizePaletteText(entry.subtitle);
        const std::string idForm = normalizePaletteText(entry.id);
        // Points into the caller's list and is used only within this pass of the loop; the action
        // below takes its own copy of the workflow.
        const Workflow *match = nullptr;
        for (const auto &workflow : workflows) {
            bool found = false;
            // First test: the row's title equals one of the workflow's search names in normal
            // form.
            for (const auto &name : workflowSearchNames(workflow))
                found = found || normalizePaletteText(name) == titleForm;
            // Second test, by path: the subtitle equals it, or the row's id contains it. The path
            // "flows/a.tsx" becomes "flowsatsx", which is found in "workflow:flows/a.tsx" once
            // that reads "workflowflowsatsx".
            if (const auto path = workflow.normalizedRelativePath()) {
                const std::string pathForm = normalizePaletteText(*path);
                found = found || pathForm == subtitleForm || contains(idForm, pathForm);
            }
            if (found) {
                // The first workflow that fits wins, so the order of the list decides between
                // several candidates.
                match = &workflow;
                break;
            }
        }
        if (!match) {
            resolved.push_back(entry);
            continue;
        }
        // The copy keeps the supplied id, title, icon and section. Only an empty subtitle, the
        // keywords and the action are filled in from the workflow.
        CommandPaletteItem tied = entry;
        if (tied.subtitle.empty())
            tied.subtitle = workflowPaletteSubtitle(*match);
        // The row's own keywords come first because the dedupe keeps the first spelling of each
        // text.
        std::vector<std::string> keywords = entry.keywords;
        for (auto &name : workflowSearchNames(*match))
            keywords.push_back(std::move(name));
        tied.keywords = dedupeByNormalizedText(keywords);
        // From here on the row's dedupe key is the workflow's path, so mergePaletteItems drops the
        // built row for the same workflow.
        tied.action = CommandPaletteAction::runWorkflow(*match);
        resolved.push_back(std::move(tied));
    }
    return resolved;
}

// Supplied rows come first and are kept whole, even when they repeat each other or exceed the
// limit; the limit governs how many built rows follow. With 3 supplied rows and a limit of 5, at
// most 2 are added.
std::vector<CommandPaletteItem> mergePaletteItems(const std::vector<CommandPaletteItem> &supplied,
                                                  const std::vector<CommandPaletteItem> &built, std::size_t limit) {
    // With nothing supplied the built rows are returned without a duplicate check. Taking the
    // smaller of the two sizes keeps the end iterator inside the list.
    if (supplied.empty())
        return {built.begin(), built.begin() + static_cast<std::ptrdiff_t>(std::min(limit, built.size()))};
    std::vector<CommandPaletteItem> merged = supplied;
    std::set<std::string> keys;
    for (const auto &entry : supplied)
        keys.insert(paletteItemDedupeKey(entry));
    for (const auto &entry : built) {
        if (merged.size() >= limit)
            break;
        // insert reports whether the key was new, so this one test drops rows that repeat a
        // supplied row as well as those that repeat an earlier built one.
        if (keys.insert(paletteItemDedupeKey(entry)).second)
            merged.push_back(entry);
    }
    return merged;
}

std::vector<CommandPaletteItem> buildCommandPaletteItems(const std::string &text, const CommandPaletteContext &context,
                                                         std::size_t limit,
                                                         const std::vector<CommandPaletteItem> &supplied) {
    const auto query = ParsedCommandPaletteQuery::parse(text);
    // The typed text does not filter supplied rows; the filter and the cut below apply to the
    // built rows alone.
    const auto resolved = resolveSuppliedWorkflowItems(supplied, query, context.workflows);
    const std::string normalized = normalizePaletteText(query.searchText);

    std::vector<CommandPaletteItem> entries;
    switch (query.mode) {
    case CommandPaletteMode::command:
        entries = fixedPaletteCommands(context.developerToolsEnabled, context.shortcutText);
        break;
    case CommandPaletteMode::askAI: entries.push_back(askPaletteItem(query.searchText)); break;
    case CommandPaletteMode::mentionFile:
        for (std::size_t i = 0; i < context.files.size() && i < limit; ++i)
            entries.push_back(filePaletteItem(context.files[i]));
        break;
    case CommandPaletteMode::slash: entries = slashPaletteItems(context.slashCommands, query.searchText); break;
    // Both modes list the same sources, and the order of the blocks below is the order of the rows
    // before filtering.
    case CommandPaletteMode::openAnything:
    case CommandPaletteMode::workItem:
        entries = destinationPaletteItems(context.developerToolsEnabled, context.shortcutText);
        for (const auto &tab : context.sidebarTabs) {
            const bool terminal = tab.kind == PaletteSidebarEntry::Kind::terminal;
            entries.push_back(item("tab:" + tab.id, tab.title, tab.preview,
                                   terminal ? "terminal.fill" : "dot.radiowaves.left.and.right", "Open Tabs",
                                   {tab.id, tab.title, tab.preview},
                                   CommandPaletteAction::withText(Kind::selectSidebarTab, tab.id)));
        }
        // A run row selects the sidebar tab "run:" plus its run id. Its dedupe key is therefore
        // the same as that of a sidebar entry with that id.
        for (const auto &run : context.runTabs)
            entries.push_back(item("run:" + run.runId, run.title, run.preview, "dot.radiowaves.left.and.right", "Runs",
                                   {run.runId, run.title},
                                   CommandPaletteAction::withText(Kind::selectSidebarTab, "run:" + run.runId)));
        for (const auto &workflow : context.workflows)
            entries.push_back(workflowItem(workflow));
        // At most 20 files are offered here, so that they do not crowd a list that mixes many
        // sources.
        for (std::size_t i = 0; i < context.files.size() && i < 20; ++i)
            entries.push_back(filePaletteItem(context.files[i]));
        break;
    }
    // Text that normalizes to nothing, such as "!!", filters nothing. The filter runs before the
    // cut, so rows that do not match cannot use up places in the limit.
    if (!normalized.empty())
        std::erase_if(entries, [&normalized](const auto &entry) { return !paletteItemMatches(entry, normalized); });
    if (entries.size() > limit)
        entries.resize(limit);
    return mergePaletteItems(resolved, entries, limit);
}

// "new " gives -1, while "new" without the blank and "new tab" both give 0. Case does not matter,
// and blanks before the word are skipped.
int newTabDefaultSelection(const std::string &text) {
    const auto query = ParsedCommandPaletteQuery::parse(text);
    if (query.mode != CommandPaletteMode::openAnything)
        return 0;
    // From the first non-blank character to the end (trailing blanks kept).
    const std::string_view content = trimmedWhitespaceAndNewlines(text);
    if (content.empty())
        return 0;
    // The trimmed view has lost the trailing blank that tells "new " from "new", so the text is
    // taken again from the same start to its real end. This relies on the trimmed view pointing
    // into text.
    const std::string_view rest = std::string_view(text).substr(static_cast<std::size_t>(content.data() - text.data()));
    if (rest.size() < 4 || lowercased(rest.substr(0, 4)) != "new ")
        return 0;
    return trimmedWhitespaceAndNewlines(rest.substr(4)).empty() ? -1 : 0;
}

} // namespace Quenlark

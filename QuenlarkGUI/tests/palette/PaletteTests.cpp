// Palette query parse and normal form, entries (modes, filters, limits,
// supplied entries), slash commands and the quick-launch request.
#include "commands/CommandPaletteItems.h"
#include "commands/CommandPaletteQuery.h"
#include "commands/ShortcutKeyMap.h"
#include "commands/SlashCommand.h"
#include "palette/CommandPaletteQuickLaunchRequest.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

using Kind = CommandPaletteAction::Kind;

// The path is optional because the alias rules depend on it: without a path, a workflow is known
// by its id.
Workflow workflow(std::string id, std::string name, std::optional<std::string> path) {
    Workflow w;
    w.id = std::move(id);
    w.name = std::move(name);
    w.relativePath = std::move(path);
    return w;
}

// Keeps the list's order, so a comparison with an expected vector checks both the choice of
// entries and their ranking.
std::vector<std::string> titles(const std::vector<CommandPaletteItem> &items) {
    std::vector<std::string> result;
    for (const auto &item : items)
        result.push_back(item.title);
    return result;
}

// The same for slash commands, compared by name without the leading slash.
std::vector<std::string> names(const std::vector<SlashCommandItem> &items) {
    std::vector<std::string> result;
    for (const auto &item : items)
        result.push_back(item.name);
    return result;
}

} // namespace

TEST(PaletteQueryTest, ParseModesAndSearchText) {
    struct Case {
        const char *text;
        CommandPaletteMode mode;
        std::optional<char> prefix;
        const char *search;
    };
    // Only the first character after leading white space can be a prefix, and it is taken once. So
    // "a>b" stays a plain search, and ">>x" is a command search for ">x". A prefix alone is valid
    // and leaves an empty search text.
    const std::vector<Case> cases{
        {"   ", CommandPaletteMode::openAnything, std::nullopt, ""},
        {"", CommandPaletteMode::openAnything, std::nullopt, ""},
        {"  ?  why is it slow ", CommandPaletteMode::askAI, '?', "why is it slow"},
        {"> new term ", CommandPaletteMode::command, '>', "new term"},
        {">", CommandPaletteMode::command, '>', ""},
        {"@", CommandPaletteMode::mentionFile, '@', ""},
        {"#12", CommandPaletteMode::workItem, '#', "12"},
        {"/run", CommandPaletteMode::slash, '/', "run"},
        {"a>b", CommandPaletteMode::openAnything, std::nullopt, "a>b"},
        {">>x", CommandPaletteMode::command, '>', ">x"},
        {"\n deploy \t", CommandPaletteMode::openAnything, std::nullopt, "deploy"},
    };
    for (const auto &c : cases) {
        const auto parsed = ParsedCommandPaletteQuery::parse(c.text);
        EXPECT_EQ(parsed.mode, c.mode) << c.text;
        EXPECT_EQ(parsed.prefix, c.prefix) << c.text;
        EXPECT_EQ(parsed.searchText, c.search) << c.text;
        // The raw text keeps its prefix and white space, unlike the search text, so callers can
        // still read exactly what was typed.
        EXPECT_EQ(parsed.rawText, c.text);
    }
    EXPECT_EQ(commandPaletteModeFromName("slash"), CommandPaletteMode::slash);
    // Mode names are matched with their case, and an unknown name gives no value instead of a
    // default mode.
    EXPECT_EQ(commandPaletteModeFromName("Slash"), std::nullopt);
}

TEST(PaletteQueryTest, NormalFormAndNames) {
    // The normal form trims, lowers the case, folds accents, turns "_" into "-" and drops other
    // punctuation. For "docs/Release_Notes.md" the slash and the dot vanish and the underscore
    // becomes a hyphen, giving "docsrelease-notesmd". Text made of punctuation such as "!!!" ends
    // up empty.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"docs/Release_Notes.md", "docsrelease-notesmd"},
        {"  Deploy_Prod  ", "deploy-prod"},
        {"SQL Browser", "sql browser"},
        {"workflow:deploy", "workflowdeploy"},
        {"Café", "cafe"},
        {"ÉLAN vital", "elan vital"},
        {"___", "---"},
        {"!!!", ""},
        {"🚀 launch", "launch"},
    };
    for (const auto &[text, normal] : cases)
        EXPECT_EQ(normalizePaletteText(text), normal) << text;

    const Workflow deploy = workflow("deploy", "Deploy", "deploy.tsx");
    // The aliases are the path and its file name. With no folder in the path the two are equal,
    // and the alias list keeps both, while the search names below hold the text once.
    EXPECT_EQ(workflowAliasCandidates(deploy), (std::vector<std::string>{"deploy.tsx", "deploy.tsx"}));
    EXPECT_EQ(workflowSearchNames(deploy), (std::vector<std::string>{"Deploy", "deploy.tsx"}));
    EXPECT_EQ(workflowAliasCandidates(workflow("ship-it", "Deploy", std::nullopt)),
              (std::vector<std::string>{"ship-it"}));
    // An id that differs from the name just by case adds nothing new, so no alias is left, whereas
    // "ship-it" above is kept.
    EXPECT_TRUE(workflowAliasCandidates(workflow("deploy", "Deploy", std::nullopt)).empty());
    EXPECT_EQ(firstSearchToken("  Fix the login"), "fix");
    // The first word is "...", which has no searchable characters. The result is no token, and the
    // search does not move on to "more".
    EXPECT_EQ(firstSearchToken("... more"), std::nullopt);

    const std::vector<std::string> files{"docs/readme.md", "src/main.cpp", "docs/guide.md"};
    EXPECT_TRUE(searchWorkspaceFiles({}, "x", 80).empty());
    // "." normalizes to nothing and so excludes no file. The limit of 2 then cuts the list in its
    // given order.
    EXPECT_EQ(searchWorkspaceFiles(files, ".", 2), (std::vector<std::string>{"docs/readme.md", "src/main.cpp"}));
    EXPECT_EQ(searchWorkspaceFiles(files, "DOCS", 80), (std::vector<std::string>{"docs/readme.md", "docs/guide.md"}));
}

TEST(PaletteItemsTest, ModesFiltersAndLimits) {
    CommandPaletteContext context;
    // "Shell" mentions runs just in its subtitle, and "Build" has kind run but no text with the
    // word. The "runs" search below uses this to show that texts count and the kind does not.
    context.sidebarTabs = {{"t1", PaletteSidebarEntry::Kind::terminal, "Shell", "zsh in ~/runs-dir"},
                           {"t2", PaletteSidebarEntry::Kind::run, "Build", "idle"}};
    context.runTabs = {{"r1", "Nightly runs", "running"}};
    context.workflows = {workflow("deploy", "Deploy", "workflows/deploy.tsx")};
    // Slash commands are in the context too, but they add nothing to the counts for an empty
    // query.
    context.slashCommands = paletteSlashCommands(context.workflows, {});
    context.files = {"docs/runs.md"};

    const auto all = buildCommandPaletteItems("", context, 120);
    // The sum follows the order of the sources: 22 built-in entries, 2 sidebar tabs, 1 run tab, 1
    // workflow and 1 file. The indexes below depend on it, so a new built-in entry shifts
    // everything from 22 on.
    ASSERT_EQ(all.size(), 22u + 2 + 1 + 1 + 1);
    EXPECT_EQ(all.front().id, "route:dashboard");
    EXPECT_EQ(all[1].id, "route:vcs dashboard");
    EXPECT_EQ(all[17].id, "route:quenlark workflows");
    EXPECT_EQ(all[22].id, "tab:t1");
    EXPECT_EQ(all[22].icon, "terminal.fill");
    // The id of a run tab gets the prefix "run:" in its action, which keeps "r1" apart from the
    // ids of the sidebar tabs.
    EXPECT_EQ(all[24].action, CommandPaletteAction::withText(Kind::selectSidebarTab, "run:r1"));
    EXPECT_EQ(all[25].subtitle, "Workflow · workflows/deploy.tsx");
    EXPECT_EQ(all[25].id, "workflow:workflows/deploy.tsx");
    context.developerToolsEnabled = true;
    // The debug entry joins the end of the built-in ones, at the index that tab:t1 had before.
    EXPECT_EQ(buildCommandPaletteItems("", context, 120)[22].id, "route:developer-debug");
    // Switched back so that the expectations that follow can still compare with the size of the
    // first list.
    context.developerToolsEnabled = false;

    // "runs" keeps the Runs destination and entries whose own texts hold it.
    EXPECT_EQ(titles(buildCommandPaletteItems("runs", context, 120)),
              (std::vector<std::string>{"Runs", "Shell", "Nightly runs", "runs.md"}));
    EXPECT_EQ(titles(buildCommandPaletteItems("#runs", context, 120)),
              titles(buildCommandPaletteItems("runs", context, 120)));
    // The first word keeps a workflow listed while a prompt follows.
    EXPECT_EQ(titles(buildCommandPaletteItems("deploy fix the login page", context, 120)),
              (std::vector<std::string>{"Deploy"}));
    // Punctuation only filters nothing out.
    EXPECT_EQ(buildCommandPaletteItems("...", context, 120).size(), all.size());

    const auto commands = buildCommandPaletteItems(">", context, 120);
    ASSERT_EQ(commands.size(), 5u);
    // Each entry shows its action's key: by default the one outside a terminal...
    EXPECT_EQ(commands[0].shortcut, "Ctrl+T");
    EXPECT_EQ(commands[2].shortcut, "Ctrl+Super+R");
    EXPECT_EQ(commands[3].shortcut, "Ctrl+Shift+F");
    EXPECT_EQ(commands[4].shortcut, "Ctrl+/");
    // ...and the key the window's focus gives it when the window tells.
    CommandPaletteContext inTerminal = context;
    // When this callback is set, its text replaces the default key. The copy of the context keeps
    // the original free of it, so "New terminal" style checks on context still see the keys for
    // use outside a terminal.
    inTerminal.shortcutText = [](ShortcutAction action) {
        return ShortcutKeyMap::defaults().text(action, ShortcutFocus::terminal);
    };
    // The entries stay the same five and just their keys differ: the first goes from Ctrl+T to
    // Ctrl+Shift+T.
    const auto terminalCommands = buildCommandPaletteItems(">", inTerminal, 120);
    ASSERT_EQ(terminalCommands.size(), 5u);
    EXPECT_EQ(terminalCommands[0].shortcut, "Ctrl+Shift+T");
    EXPECT_EQ(terminalCommands[4].shortcut, "Ctrl+Shift+/");
    EXPECT_EQ(titles(buildCommandPaletteItems(">refresh", context, 120)),
              (std::vector<std::string>{"Refresh Current View"}));

    const auto ask = buildCommandPaletteItems("?", context, 120);
    ASSERT_EQ(ask.size(), 1u);
    EXPECT_EQ(ask[0].title, "Ask AI");
    // The id ends in the trimmed question, so it is "ask:" with no question and "ask:why" for "?
    // why".
    EXPECT_EQ(ask[0].id, "ask:");
    EXPECT_EQ(buildCommandPaletteItems("? why", context, 120)[0].id, "ask:why");

    EXPECT_EQ(titles(buildCommandPaletteItems("@", context, 120)), (std::vector<std::string>{"runs.md"}));
    // Text after a slash command ends the listing: the whole input no longer matches a command,
    // although "workflow:deploy" is among those in the context.
    EXPECT_TRUE(buildCommandPaletteItems("/workflow:deploy add a retry step", context, 120).empty());
    EXPECT_EQ(buildCommandPaletteItems("/run", context, 120).front().id, "slash:runs");

    // Limits cut in source order.
    for (int i = 0; i < 200; ++i)
        context.runTabs.push_back({"x" + std::to_string(i), "match " + std::to_string(i), ""});
    // The context now holds 200 matching run tabs, and a limit of 120 keeps numbers 0 to 119.
    const auto limited = buildCommandPaletteItems("match", context, 120);
    ASSERT_EQ(limited.size(), 120u);
    EXPECT_EQ(limited.front().title, "match 0");
    EXPECT_EQ(limited.back().title, "match 119");
    // A limit of 0 gives an empty list, even though an empty query matches everything.
    EXPECT_TRUE(buildCommandPaletteItems("", context, 0).empty());
}

TEST(PaletteItemsTest, SuppliedEntriesAreTiedAndMerged) {
    CommandPaletteContext context;
    context.workflows = {workflow("deploy", "Deploy", "flows/deploy.tsx")};
    CommandPaletteItem supplied;
    // The id and the action have nothing to do with the workflow. The title "Deploy" is the link
    // to it, and the checks below show what the entry takes over.
    supplied.id = "external.deploy";
    supplied.title = "Deploy";
    supplied.icon = "arrow.triangle.branch";
    supplied.action = CommandPaletteAction::of(Kind::refreshCurrentView);
    CommandPaletteItem runs;
    // This entry shares neither id nor title with the built-in Runs entry, just its destination,
    // so a match has to come from the action.
    runs.id = "mine.runs";
    runs.title = "My runs";
    runs.action = CommandPaletteAction::navigate(NavDestination(NavDestination::Kind::runs));

    const auto items = buildCommandPaletteItems("", context, 120, {supplied, runs});
    ASSERT_GE(items.size(), 2u);
    // The supplied refresh action has been replaced by running the workflow, and the subtitle and
    // the keywords are filled in from it as well.
    EXPECT_EQ(items[0].action, CommandPaletteAction::runWorkflow(context.workflows[0]));
    EXPECT_EQ(items[0].subtitle, "Workflow · flows/deploy.tsx");
    // The keywords are the workflow's name, its path and its file name, so the entry can be found
    // by each of them.
    EXPECT_EQ(items[0].keywords, (std::vector<std::string>{"Deploy", "flows/deploy.tsx", "deploy.tsx"}));
    // Built entries with the same key are dropped: the Runs destination and the workflow entry.
    for (std::size_t i = 2; i < items.size(); ++i) {
        EXPECT_NE(items[i].title, "Runs");
        EXPECT_NE(items[i].id, "workflow:flows/deploy.tsx");
    }
    // Two supplied entries come first. Of the 22 built-in ones Runs is dropped, which leaves 21,
    // and the built workflow entry is dropped too.
    EXPECT_EQ(items.size(), 2u + 21u);
    // The limit of 1 does not shorten the result below the two entries that were supplied.
    EXPECT_EQ(mergePaletteItems({supplied, runs}, items, 1).size(), 2u);
}

TEST(SlashCommandTest, RankingAndDerivedCommands) {
    const auto commands = paletteSlashCommands({workflow("deploy", "Deploy Prod", "flows/Deploy Prod.tsx")},
                                               {QuenlarkPrompt{"review", std::nullopt, std::nullopt, std::nullopt}});
    // A bare slash matches everything with equal rank, so the names come out in alphabetical
    // order, and the workflow and prompt commands are sorted in among the built-in ones.
    EXPECT_EQ(names(SlashCommandItem::matching("/", commands)),
              (std::vector<std::string>{"approvals", "changes", "dashboard", "debug", "help", "issues", "prompt:review",
                                        "prompts", "quit", "runs", "terminal", "tickets", "workflow:deploy-prod",
                                        "workflows"}));
    const auto run = SlashCommandItem::matching("/run", commands);
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(run.front().name, "runs");
    EXPECT_EQ(slashCommandScore("run", run.front()), 1);
    // By name "prompt:review" would come before "runs", so the score decides first and the name
    // only breaks ties.
    EXPECT_EQ(names(SlashCommandItem::matching("/run", commands)),
              (std::vector<std::string>{"runs", "prompt:review"})); // "Run prompt." holds "run"

    struct Case {
        const char *typed;
        const char *first;
        int score;
    };
    // A lower score is a better match. The typed text need not resemble the name: "/exit" finds
    // "quit" and "/?" finds "help" with a score of 1, while "/Dash", a mere beginning of the name,
    // gets 10. Upper case makes no difference.
    const std::vector<Case> cases{{"/exit", "quit", 1},
                                  {"/Dash", "dashboard", 10},
                                  {"/overview", "dashboard", 1},
                                  {"/?", "help", 1},
                                  {"/Developer", "debug", 20}};
    for (const auto &c : cases) {
        const auto found = SlashCommandItem::matching(c.typed, commands);
        ASSERT_FALSE(found.empty()) << c.typed;
        EXPECT_EQ(found.front().name, c.first) << c.typed;
        // The parsed input can be used without a check because each typed text in the table starts
        // with a slash.
        EXPECT_EQ(slashCommandScore(parseSlashCommandInput(c.typed)->first, found.front()), c.score) << c.typed;
    }
    // Without the slash the text is not a command, so even a full command name finds nothing.
    EXPECT_TRUE(SlashCommandItem::matching("runs", commands).empty());

    // In the unsorted list the 12 built-in commands come first, then the workflows, then the
    // prompts. A new built-in command moves both indexes used here.
    const auto &flow = commands[12];
    // The name is lower-cased and its space becomes a hyphen, so it can be typed as one word,
    // while the description keeps the path as it is.
    EXPECT_EQ(flow.name, "workflow:deploy-prod");
    EXPECT_EQ(flow.id, "workflow.workflow:deploy-prod");
    EXPECT_EQ(flow.description, "flows/Deploy Prod.tsx");
    const auto &prompt = commands[13];
    EXPECT_EQ(prompt.name, "prompt:review");
    EXPECT_EQ(prompt.title, "review");
    EXPECT_EQ(prompt.description, "Run prompt.");

    using Split = std::optional<std::pair<std::string, std::string>>;
    // The name ends at the first space, and the rest is trimmed on both sides.
    EXPECT_EQ(parseSlashCommandInput("/deploy  add a retry step "), (Split{{"deploy", "add a retry step"}}));
    EXPECT_EQ(parseSlashCommandInput("/"), (Split{{"", ""}}));
    // A space straight after the slash leaves the name empty but keeps the argument, which differs
    // from having no slash at all, where there is no result.
    EXPECT_EQ(parseSlashCommandInput("/ x"), (Split{{"", "x"}}));
    EXPECT_EQ(parseSlashCommandInput("x/"), std::nullopt);
}

TEST(QuickLaunchTest, PromptsFromTypedText) {
    const Workflow deploy = workflow("deploy", "Deploy", "deploy.tsx");
    const auto commands = paletteSlashCommands({deploy}, {});
    const auto entry = CommandPaletteAction::runWorkflow(deploy);
    // An empty prompt and no prompt mean different things: the first is a request to launch
    // without text, the second is no quick-launch request.
    struct Case {
        const char *typed;
        std::optional<std::string> prompt; // none: no request
        CommandPaletteAction action;
    };
    // Takes the command name without its slash, as the action of a slash entry carries it.
    const auto slash = [](const char *name) { return CommandPaletteAction::withText(Kind::slashCommand, name); };
    // For a workflow entry a request comes back in each case, and the text decides just the
    // prompt. It needs the whole name or an alias followed by a space, so "deploying add..." and
    // the tab variant give an empty prompt. A slash command needs a workflow behind it and some
    // text after it, so "/runs later" gives no request.
    const std::vector<Case> cases{
        {"deploy add a retry step", "add a retry step", entry},
        {"Deploy.TSX  add a retry step", "add a retry step", entry},
        {"deploying add a retry step", "", entry},
        {"deploy", "", entry},
        {"deploy\tadd a retry step", "", entry},
        {">deploy add a retry step", "add a retry step", entry},
        {"/workflow:deploy add a retry step", "add a retry step", slash("workflow:deploy")},
        {"/workflow:deploy", std::nullopt, slash("workflow:deploy")},
        {"/runs later", std::nullopt, slash("runs")},
        {"/gone x", std::nullopt, slash("gone")},
        {"deploy x", std::nullopt, CommandPaletteAction::of(Kind::newTerminal)},
    };
    for (const auto &c : cases) {
        const auto request = CommandPaletteQuickLaunchRequest::make(c.action, c.typed, commands);
        // The presence is compared first and must agree, so the prompt of the table row can be
        // read below whenever a request exists.
        ASSERT_EQ(request.has_value(), c.prompt.has_value()) << c.typed;
        if (request) {
            EXPECT_EQ(request->prompt, *c.prompt) << c.typed;
            // For the slash cases the action holds just a name, so the workflow must have been
            // found through the list of commands.
            EXPECT_EQ(request->workflow, deploy);
        }
    }
}

TEST(PaletteItemsTest, NewTabDefaultSelection) {
    // The trailing space is what counts: "new " selects nothing (-1), while "new" selects the
    // first row. Case and extra spaces are ignored, but a prefix or a further word brings back 0.
    const std::vector<std::pair<std::string, int>> cases{{"new ", -1}, {"  NEW   ", -1}, {"new x", 0},
                                                         {"new", 0},   {">new ", 0},     {"", 0}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(newTabDefaultSelection(text), expected) << text;
}

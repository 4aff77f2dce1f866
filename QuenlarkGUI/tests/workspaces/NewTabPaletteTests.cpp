// The new-tab entries of the palette: which texts are new-tab queries, the
// preselected row, agent subtitles and icons, the entries and their filter,
// and the list the palette shows for a text.
#include "workspaces/NewTabPalette.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

QuenlarkAgent agent(std::string id, std::string name, bool usable = true, std::string binaryPath = "/usr/bin/x",
                    std::vector<std::string> roles = {"coding", "REVIEW work"}) {
    QuenlarkAgent a;
    a.id = std::move(id);
    a.name = std::move(name);
    a.command = a.id;
    a.binaryPath = std::move(binaryPath);
    a.status = "api-key";
    a.usable = usable;
    a.roles = std::move(roles);
    return a;
}

const std::vector<QuenlarkAgent> agents{agent("claude", "Claude Code"), agent("codex", "Codex", true, ""),
                                        agent("gemini", "Gemini", false)};

const std::vector<CommandPaletteItem> paletteOwn{
    {"command.new",
     "stale New",
     "",
     "plus",
     "Commands",
     {},
     std::nullopt,
     CommandPaletteAction::of(CommandPaletteAction::Kind::expandNewTabs),
     true},
    {"nav.runs",
     "Runs",
     "Open runs",
     "list",
     "Navigate",
     {"runs"},
     std::nullopt,
     CommandPaletteAction::of(CommandPaletteAction::Kind::refreshCurrentView),
     true},
};

std::vector<std::string> ids(const std::vector<CommandPaletteItem> &items) {
    std::vector<std::string> out;
    for (const auto &item : items)
        out.push_back(item.id);
    return out;
}

} // namespace

TEST(NewTabPalette, QueryTextAndPreselectedRow) {
    struct Case {
        const char *text;
        std::optional<std::string> filter;
        int selection;
    };
    const Case cases[] = {
        {"new ", "", -1},         {"  new   ", "  ", -1},    {"New terminal", "terminal", 0}, {"NEW WEB", "WEB", 0},
        {"new", std::nullopt, 0}, {"newt", std::nullopt, 0}, {">new ", std::nullopt, 0},      {"", std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(newTabQueryText(c.text), c.filter);
        EXPECT_EQ(newTabDefaultSelection(c.text), c.selection);
    }
}

TEST(NewTabPalette, SubtitlesAndIcons) {
    EXPECT_EQ(newTabAgentSubtitle("api-key", {"coding", "review"}), "API key \u00B7 Coding, Review");
    EXPECT_EQ(newTabAgentSubtitle("likely-subscription", {}), "Signed in");
    EXPECT_EQ(newTabAgentSubtitle("binary-only", {"deep REVIEW"}), "Binary only \u00B7 Deep Review");
    EXPECT_EQ(newTabAgentSubtitle("unavailable", {}), "Available");
    EXPECT_EQ(newTabAgentIcon("Claude Code"), "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(newTabAgentIcon("KIMI"), "globe.asia.australia.fill");
    EXPECT_EQ(newTabAgentIcon("claude"), "terminal.fill");
}

TEST(NewTabPalette, EntriesForUsableAgents) {
    const auto options = newTabOptions(agents);
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0].id, "new-tab.terminal");
    EXPECT_EQ(options[0].selection.kind, NewTabSelection::Kind::terminal);
    EXPECT_EQ(options[1].id, "new-tab.browser");
    EXPECT_EQ(options[1].searchTokens, (std::vector<std::string>{"browser", "web", "safari", "new", "tab", "url"}));
    const auto &claude = options[2];
    EXPECT_EQ(claude.id, "new-tab.agent.claude");
    EXPECT_EQ(claude.subtitle, "API key \u00B7 Coding, Review Work");
    ASSERT_TRUE(claude.selection.option);
    EXPECT_EQ(claude.selection.option->description, "Launch the Claude Code CLI in this terminal.");
    EXPECT_EQ(claude.selection.option->binary, "/usr/bin/x");
    EXPECT_TRUE(claude.selection.option->usable);
    EXPECT_FALSE(claude.selection.option->recommended);
    EXPECT_EQ(claude.searchTokens,
              (std::vector<std::string>{"Claude Code", "claude", "new", "tab", "agent", "coding", "REVIEW work"}));
    // An empty binary path falls back to the command.
    EXPECT_EQ(options[3].selection.option->binary, "codex");

    // The selection survives the trip through the action's text.
    for (const auto &option : options) {
        const auto back = newTabSelectionFromText(newTabSelectionText(option.selection));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, option.selection);
    }
    EXPECT_EQ(newTabSelectionFromText("{\"kind\":\"externalAgent\"}"), std::nullopt);
    EXPECT_EQ(newTabSelectionFromText("Terminal"), std::nullopt);
}

TEST(NewTabPalette, ListForAText) {
    using Ids = std::vector<std::string>;
    struct Case {
        const char *text;
        Ids expected;
    };
    const Case cases[] = {
        {"new ", {"new-tab.terminal", "new-tab.browser", "new-tab.agent.claude", "new-tab.agent.codex"}},
        {"new term", {"new-tab.terminal"}},
        {"NEW WEB", {"new-tab.browser"}},
        {">new", {"command.new", "nav.runs"}},
        {"", {"command.new", "nav.runs"}},
        {"claude", {"new-tab.agent.claude", "nav.runs"}},
        {"tab", {"new-tab.agent.claude", "new-tab.agent.codex", "command.new", "nav.runs"}},
        {"new", {"new-tab.agent.claude", "new-tab.agent.codex", "command.new", "nav.runs"}},
        {"gemini", {"nav.runs"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto items = newTabPaletteOptions(c.text, paletteOwn, agents);
        EXPECT_EQ(ids(items), c.expected);
        for (const auto &item : items) {
            // Command mode hands the palette's own items back untouched.
            if (item.id == "command.new" && c.text[0] != '>') {
                EXPECT_EQ(item, newTabCommandItem());
            }
            if (item.id.starts_with("new-tab.")) {
                EXPECT_EQ(item.section, "New");
                EXPECT_EQ(item.action.kind, CommandPaletteAction::Kind::newTab);
            }
        }
    }
}

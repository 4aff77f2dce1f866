/*
 * Builds the palette's entries for new tabs and merges them into the ordinary palette list.
 * newTabPaletteOptions() brings the parts together: a text starting with "new " is answered by
 * newTabPaletteItems() alone, while other open-anything texts get the caller's items with the New
 * command and matching agents put in front. newTabOptions() supplies the fixed entries and the
 * usable agents, and each becomes an item whose action text encodes its selection. The same text
 * is decoded here to tell agent items from the others.
 */
#include "workspaces/NewTabPalette.h"

#include "commands/CommandPaletteQuery.h"
#include "foundation/UnicodeText.h"

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace Quenlark {

namespace {

using Kind = CommandPaletteAction::Kind;

std::string trimmedFilter(std::string_view text) { return std::string(trimmedWhitespaceAndNewlines(text)); }

// Each word with its first letter in upper case and the rest in lower case.
std::string capitalized(const std::string &text) {
    // Only white space starts a new word, so "code review" becomes "Code Review" but "multi-step"
    // becomes "Multi-step".
    QString result = QString::fromStdString(text).toLower();
    bool atWordStart = true;
    for (auto &ch : result) {
        if (ch.isSpace()) {
            atWordStart = true;
        } else if (atWordStart) {
            ch = ch.toUpper();
            atWordStart = false;
        }
    }
    return result.toStdString();
}

// Only the haystack is lowercased here; a needle with upper case letters would not be found.
bool containsText(const std::string &haystack, const std::string &lowerNeedle) {
    return lowercased(haystack).find(lowerNeedle) != std::string::npos;
}

NewTabPaletteOption fixedOption(NewTabSelection::Kind kind) {
    if (kind == NewTabSelection::Kind::terminal)
        return {"new-tab.terminal",
                "New Terminal",
                "Open a new shell in this workspace",
                "terminal.fill",
                NewTabSelection{kind, std::nullopt},
                {"terminal", "shell", "new", "tab", "command"}};
    return {"new-tab.browser",
            "New Browser",
            "Open a web browser in a new tab",
            "safari",
            NewTabSelection{kind, std::nullopt},
            {"browser", "web", "safari", "new", "tab", "url"}};
}

// The kind is tested first because the text of other actions need not be a tab selection.
bool isAgentItem(const CommandPaletteItem &item) {
    if (item.action.kind != Kind::newTab)
        return false;
    const auto selection = newTabSelectionFromText(item.action.text);
    return selection && selection->kind == NewTabSelection::Kind::externalAgent;
}

} // namespace

// Feeds in each field that operator== compares, so equal options get equal hashes. The number of
// roles goes in before the roles, so the length of the list counts too.
size_t qHash(const ChatTargetOption &value, size_t seed) {
    seed =
        qHashMulti(seed, int(value.kind), QString::fromStdString(value.id), QString::fromStdString(value.name),
                   QString::fromStdString(value.description), QString::fromStdString(value.status), value.roles.size());
    for (const auto &role : value.roles)
        seed = qHashMulti(seed, QString::fromStdString(role));
    return qHashMulti(seed, QString::fromStdString(value.binary), quint8(value.recommended), quint8(value.usable));
}

size_t qHash(const NewTabSelection &value, size_t seed) {
    seed = qHashMulti(seed, int(value.kind));
    return value.option ? qHash(*value.option, seed) : seed;
}

size_t qHash(const NewTabPaletteOption &value, size_t seed) {
    seed = qHashMulti(seed, QString::fromStdString(value.id), QString::fromStdString(value.title),
                      QString::fromStdString(value.subtitle), QString::fromStdString(value.icon));
    seed = qHash(value.selection, seed);
    seed = qHashMulti(seed, value.searchTokens.size());
    for (const auto &token : value.searchTokens)
        seed = qHashMulti(seed, QString::fromStdString(token));
    return seed;
}

// Texts of other palette modes give no filter. Leading white space is skipped and the prefix
// matches in upper or lower case: "  New  cod" gives " cod", while "new" and "newer" give none.
std::optional<std::string> newTabQueryText(const std::string &paletteText) {
    if (ParsedCommandPaletteQuery::parse(paletteText).mode != CommandPaletteMode::openAnything)
        return std::nullopt;
    const std::string_view content = trimmedWhitespaceAndNewlines(paletteText);
    if (content.empty())
        return std::nullopt;
    // The view is cut from the original text, not the trimmed one, to keep trailing spaces.
    // Trimming "new " would leave three characters and lose the match; this way it gives an empty
    // filter, which lists every option. The subtraction needs content to point into paletteText.
    const std::string_view rest =
        std::string_view(paletteText).substr(static_cast<std::size_t>(content.data() - paletteText.data()));
    if (rest.size() < 4 || lowercased(rest.substr(0, 4)) != "new ")
        return std::nullopt;
    return std::string(rest.substr(4));
}

// A status other than the three named reads as "Available". For example, "api-key" with the roles
// "code review" and "test" gives "API key · Code Review, Test".
std::string newTabAgentSubtitle(const std::string &status, const std::vector<std::string> &roles) {
    std::string label = status == "likely-subscription" ? "Signed in"
                        : status == "api-key"           ? "API key"
                        : status == "binary-only"       ? "Binary only"
                                                        : "Available";
    if (roles.empty())
        return label;
    std::string joined;
    for (const auto &role : roles) {
        if (!joined.empty())
            joined += ", ";
        joined += capitalized(role);
    }
    return label + " \u00B7 " + joined;
}

// The whole lowercased name must equal a key: "Codex" gives "cpu", but "Codex CLI" falls through
// to the default icon.
std::string newTabAgentIcon(const std::string &name) {
    static const std::vector<std::pair<std::string, std::string>> icons{
        {"claude code", "chevron.left.forwardslash.chevron.right"},
        {"codex", "cpu"},
        {"gemini", "sparkles"},
        {"opencode", "curlybraces"},
        {"amp", "bolt.fill"},
        {"forge", "hammer.fill"},
        {"kimi", "globe.asia.australia.fill"},
        {"aider", "wrench.and.screwdriver.fill"},
    };
    const std::string lower = lowercased(name);
    for (const auto &[key, icon] : icons)
        if (key == lower)
            return icon;
    return "terminal.fill";
}

// Terminal and browser come first, then the usable agents in the order given; newTabPaletteItems()
// keeps this order.
std::vector<NewTabPaletteOption> newTabOptions(const std::vector<QuenlarkAgent> &agents) {
    std::vector<NewTabPaletteOption> options{fixedOption(NewTabSelection::Kind::terminal),
                                             fixedOption(NewTabSelection::Kind::browser)};
    for (const auto &agent : agents) {
        if (!agent.usable)
            continue;
        // Members are set by position, so this list must follow the declaration order of
        // ChatTargetOption. The binary is the agent's path, or its command when the path is empty;
        // usable is true because other agents were skipped above.
        ChatTargetOption target{ChatTargetKind::externalAgent,
                                agent.id,
                                agent.name,
                                "Launch the " + agent.name + " CLI in this terminal.",
                                agent.status,
                                agent.roles,
                                agent.binaryPath.empty() ? agent.command : agent.binaryPath,
                                false,
                                true};
        std::vector<std::string> tokens{agent.name, agent.id, "new", "tab", "agent"};
        tokens.insert(tokens.end(), agent.roles.begin(), agent.roles.end());
        options.push_back({"new-tab.agent." + agent.id, agent.name, newTabAgentSubtitle(agent.status, agent.roles),
                           newTabAgentIcon(agent.name),
                           NewTabSelection{NewTabSelection::Kind::externalAgent, std::move(target)},
                           std::move(tokens)});
    }
    return options;
}

// An option is kept when the trimmed, lowercased filter is part of its title, subtitle or a search
// token. "shell" finds the terminal through its subtitle, "agent" finds each agent through its
// tokens, and an empty filter keeps everything.
std::vector<CommandPaletteItem> newTabPaletteItems(const std::vector<QuenlarkAgent> &agents,
                                                   const std::string &filter) {
    const std::string query = lowercased(trimmedFilter(filter));
    std::vector<CommandPaletteItem> items;
    for (auto &option : newTabOptions(agents)) {
        const bool keep = query.empty() || containsText(option.title, query) || containsText(option.subtitle, query) ||
                          std::ranges::any_of(option.searchTokens,
                                              [&query](const auto &token) { return containsText(token, query); });
        if (!keep)
            continue;
        // The action carries only text, so the full selection is encoded there for
        // newTabSelectionFromText() to restore.
        items.push_back({option.id, option.title, option.subtitle, option.icon, "New", option.searchTokens,
                         std::nullopt,
                         CommandPaletteAction::withText(Kind::newTab, newTabSelectionText(option.selection)), true});
    }
    return items;
}

// The needle has to lie within a single text, so "bro" fits through "browser". The texts go
// through the same normalization as the needle, or the two could not be compared.
bool showsNewTabCommand(const std::string &searchText) {
    const std::string needle = normalizePaletteText(searchText);
    if (needle.empty())
        return true;
    static const char *const texts[] = {
        "new",   "tab",       "terminal", "browser",
        "agent", "workspace", "New",      "Create a new terminal, browser, or agent tab."};
    return std::ranges::any_of(
        texts, [&needle](const char *text) { return normalizePaletteText(text).find(needle) != std::string::npos; });
}

// newTabPaletteOptions() filters the caller's items by this id, so the two literals must stay the
// same.
CommandPaletteItem newTabCommandItem() {
    return {"command.new",
            "New",
            "Create a new terminal, browser, or agent tab.",
            "plus",
            "Commands",
            {"new", "tab", "terminal", "browser", "agent", "workspace"},
            std::nullopt,
            CommandPaletteAction::of(Kind::expandNewTabs),
            true};
}

// From front to back, the ordinary list holds the matching agents, the New command if it fits, and
// the caller's other items in their order. A text in another mode returns the caller's items
// unchanged.
std::vector<CommandPaletteItem> newTabPaletteOptions(const std::string &paletteText,
                                                     const std::vector<CommandPaletteItem> &paletteItems,
                                                     const std::vector<QuenlarkAgent> &agents) {
    if (const auto filter = newTabQueryText(paletteText))
        return newTabPaletteItems(agents, *filter);
    const auto query = ParsedCommandPaletteQuery::parse(paletteText);
    if (query.mode != CommandPaletteMode::openAnything)
        return paletteItems;
    // An empty search text would match every agent, so it adds none. Terminal and browser options
    // can match as well and are dropped.
    std::vector<CommandPaletteItem> agentItems;
    if (!query.searchText.empty())
        for (auto &item : newTabPaletteItems(agents, query.searchText))
            if (isAgentItem(item))
                agentItems.push_back(std::move(item));
    // The caller's own New item is left out, so showsNewTabCommand() alone decides whether the
    // command appears.
    std::vector<CommandPaletteItem> result;
    for (const auto &item : paletteItems)
        if (item.id != "command.new")
            result.push_back(item);
    if (showsNewTabCommand(query.searchText))
        result.insert(result.begin(), newTabCommandItem());
    std::set<std::string> ids;
    for (const auto &item : result)
        ids.insert(item.id);
    // An agent whose id is already listed is dropped; the entry already there wins.
    std::erase_if(agentItems, [&ids](const auto &item) { return ids.contains(item.id); });
    result.insert(result.begin(), agentItems.begin(), agentItems.end());
    return result;
}

std::string newTabSelectionText(const NewTabSelection &selection) {
    switch (selection.kind) {
    case NewTabSelection::Kind::terminal: return "terminal";
    case NewTabSelection::Kind::browser: return "browser";
    case NewTabSelection::Kind::externalAgent: break;
    }
    const ChatTargetOption option = selection.option.value_or(ChatTargetOption{});
    return nlohmann::json{{"kind", "externalAgent"}, {"id", option.id},
                          {"name", option.name},     {"description", option.description},
                          {"status", option.status}, {"roles", option.roles},
                          {"binary", option.binary}, {"recommended", option.recommended},
                          {"usable", option.usable}}
        .dump();
}

std::optional<NewTabSelection> newTabSelectionFromText(const std::string &text) {
    if (text == "terminal")
        return NewTabSelection{NewTabSelection::Kind::terminal, std::nullopt};
    if (text == "browser")
        return NewTabSelection{NewTabSelection::Kind::browser, std::nullopt};
    // With exceptions turned off, invalid JSON yields a discarded value, which is not an object
    // and so gives no selection.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || json.value("kind", "") != "externalAgent")
        return std::nullopt;
    // at() throws on a missing key and get() on a wrong type; either gives no selection rather
    // than a half-filled option. Each key that newTabSelectionText() writes is required here, so
    // the two must change together.
    try {
        ChatTargetOption option{ChatTargetKind::externalAgent,        json.at("id").get<std::string>(),
                                json.at("name").get<std::string>(),   json.at("description").get<std::string>(),
                                json.at("status").get<std::string>(), json.at("roles").get<std::vector<std::string>>(),
                                json.at("binary").get<std::string>(), json.at("recommended").get<bool>(),
                                json.at("usable").get<bool>()};
        return NewTabSelection{NewTabSelection::Kind::externalAgent, std::move(option)};
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

} // namespace Quenlark

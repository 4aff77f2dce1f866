#pragma once
// The palette's entries that open a new tab: a terminal, a browser, or a
// terminal running one of the detected agent tools. "new " and a filter lists
// only these; in the ordinary mode the "New" command heads the list when the
// text fits it, with matching agent entries in front. A chosen entry's
// selection travels in its action's text (newTabSelectionText) and comes back
// with newTabSelectionFromText. Pure.

#include "commands/CommandPaletteItems.h"
#include "models/QuenlarkAgent.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Quenlark {

enum class ChatTargetKind { externalAgent };

struct ChatTargetOption {
    ChatTargetKind kind = ChatTargetKind::externalAgent;
    std::string id;
    std::string name;
    std::string description;
    std::string status;
    std::vector<std::string> roles;
    std::string binary;
    bool recommended = false;
    bool usable = false;

    friend bool operator==(const ChatTargetOption &, const ChatTargetOption &) = default;
};

struct NewTabSelection {
    enum class Kind { terminal, browser, externalAgent };
    Kind kind = Kind::terminal;
    std::optional<ChatTargetOption> option; // externalAgent only

    friend bool operator==(const NewTabSelection &, const NewTabSelection &) = default;
};

struct NewTabPaletteOption {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string icon;
    NewTabSelection selection;
    std::vector<std::string> searchTokens;

    friend bool operator==(const NewTabPaletteOption &, const NewTabPaletteOption &) = default;
};

size_t qHash(const ChatTargetOption &value, size_t seed = 0);
size_t qHash(const NewTabSelection &value, size_t seed = 0);
size_t qHash(const NewTabPaletteOption &value, size_t seed = 0);

// The filter after "new " (case kept, not trimmed), or none.
std::optional<std::string> newTabQueryText(const std::string &paletteText);
std::string newTabAgentSubtitle(const std::string &status, const std::vector<std::string> &roles);
std::string newTabAgentIcon(const std::string &name);
std::vector<NewTabPaletteOption> newTabOptions(const std::vector<QuenlarkAgent> &agents);
std::vector<CommandPaletteItem> newTabPaletteItems(const std::vector<QuenlarkAgent> &agents, const std::string &filter);
bool showsNewTabCommand(const std::string &searchText);
CommandPaletteItem newTabCommandItem();
// The list the palette shows for a text (see the file comment).
std::vector<CommandPaletteItem> newTabPaletteOptions(const std::string &paletteText,
                                                     const std::vector<CommandPaletteItem> &paletteItems,
                                                     const std::vector<QuenlarkAgent> &agents);

// "terminal", "browser", or the agent option as a JSON object.
std::string newTabSelectionText(const NewTabSelection &selection);
std::optional<NewTabSelection> newTabSelectionFromText(const std::string &text);

} // namespace Quenlark

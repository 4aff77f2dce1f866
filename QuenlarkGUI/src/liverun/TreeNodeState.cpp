/*
 * Turns a node's loosely spelled state text into one enum value, and enum values into the words,
 * symbols and colours a row shows. Two constant tables drive the display side, each read through a
 * lookup that falls back to its last row. A third table maps normalised spellings to states: a
 * text is tried as it stands first, then in normal form. Nothing here changes after start-up, so
 * the functions can be called in any order.
 */
#include "liverun/TreeNodeState.h"

#include "foundation/UnicodeText.h"

#include <array>
#include <utility>

namespace Quenlark {

namespace {

// The views point at string literals, so what the accessors return stays valid for the whole run
// of the program.
struct StateRow {
    TreeNodeState state;
    std::string_view raw;
    std::string_view label;
    std::string_view symbol;
    std::string_view color;
};

// The unknown row has to stay last, because row() falls back to the last entry. The size is fixed
// by hand: a state added to the enum needs a row and a larger count, or it is shown as unknown.
constexpr std::array<StateRow, 8> stateTable{{
    {TreeNodeState::pending, "pending", "Pending", "circle", "textTertiary"},
    {TreeNodeState::running, "running", "Running", "circle.fill", "accent"},
    {TreeNodeState::finished, "finished", "Finished", "checkmark.circle.fill", "textPrimary"},
    {TreeNodeState::failed, "failed", "Failed", "xmark.circle.fill", "danger"},
    {TreeNodeState::blocked, "blocked", "Blocked", "pause.circle.fill", "warning"},
    {TreeNodeState::waitingApproval, "waitingApproval", "Waiting Approval", "exclamationmark.circle.fill", "warning"},
    {TreeNodeState::cancelled, "cancelled", "Cancelled", "minus.circle", "textTertiary"},
    {TreeNodeState::unknown, "unknown", "Unknown", "questionmark.circle", "textTertiary"},
}};

// Keys must be lower case and free of "-" and "_", since they are compared with text already
// reduced to that form; a key such as "in-progress" could only match the exact spelling. Several
// spellings may share a state. A new key longer than 24 characters would always miss the short
// buffer and take the allocating path.
constexpr std::array<std::pair<std::string_view, TreeNodeState>, 15> normalisedTexts{{
    {"pending", TreeNodeState::pending},
    {"running", TreeNodeState::running},
    {"inprogress", TreeNodeState::running},
    {"finished", TreeNodeState::finished},
    {"complete", TreeNodeState::finished},
    {"completed", TreeNodeState::finished},
    {"success", TreeNodeState::finished},
    {"succeeded", TreeNodeState::finished},
    {"done", TreeNodeState::finished},
    {"failed", TreeNodeState::failed},
    {"error", TreeNodeState::failed},
    {"blocked", TreeNodeState::blocked},
    {"waitingapproval", TreeNodeState::waitingApproval},
    {"cancelled", TreeNodeState::cancelled},
    {"canceled", TreeNodeState::cancelled},
}};

const StateRow &row(TreeNodeState state) {
    for (const auto &entry : stateTable)
        if (entry.state == state)
            return entry;
    // Reached only for a value without a row, so callers always get a usable reference.
    return stateTable.back();
}

struct TypeRow {
    QuenlarkNodeType type;
    std::string_view symbol;
    std::string_view searchName;
};

// The unknown type stays last for the same reason as in the state table. Its empty search word
// tells the tree search that there is no type word to compare.
constexpr std::array<TypeRow, 18> typeTable{{
    {QuenlarkNodeType::workflow, "point.3.filled.connected.trianglepath.dotted", "Workflow"},
    {QuenlarkNodeType::sequence, "list.number", "Sequence"},
    {QuenlarkNodeType::parallel, "square.grid.3x1.folder.badge.plus", "Parallel"},
    {QuenlarkNodeType::task, "hammer", "Task"},
    {QuenlarkNodeType::forEach, "repeat", "ForEach"},
    {QuenlarkNodeType::conditional, "arrow.triangle.branch", "Conditional"},
    {QuenlarkNodeType::mergeQueue, "arrow.triangle.merge", "MergeQueue"},
    {QuenlarkNodeType::branch, "arrowshape.split.3.right", "Branch"},
    {QuenlarkNodeType::loop, "arrow.clockwise", "Loop"},
    {QuenlarkNodeType::worktree, "folder", "Worktree"},
    {QuenlarkNodeType::approval, "checkmark.shield", "Approval"},
    {QuenlarkNodeType::timer, "timer", "Timer"},
    {QuenlarkNodeType::subflow, "square.stack.3d.forward.dottedline", "Subflow"},
    {QuenlarkNodeType::waitForEvent, "bell", "WaitForEvent"},
    {QuenlarkNodeType::saga, "link", "Saga"},
    {QuenlarkNodeType::tryCatch, "shield.lefthalf.filled", "TryCatch"},
    {QuenlarkNodeType::fragment, "rectangle.3.group", "Fragment"},
    {QuenlarkNodeType::unknown, "questionmark.square.dashed", ""},
}};

const TypeRow &typeRow(QuenlarkNodeType type) {
    for (const auto &entry : typeTable)
        if (entry.type == type)
            return entry;
    return typeTable.back();
}

// Short ASCII texts (every state the engine writes) are normalised in place;
// the tree reads a state per node on every rebuild.
bool normaliseShortAscii(std::string_view text, char (&buffer)[24], std::size_t &length) {
    length = 0;
    const std::string_view trimmed = trimmedWhitespaceAndNewlines(text);
    for (const char c : trimmed) {
        // A byte from 0x80 up belongs to a multi-byte UTF-8 character, which this byte-wise
        // lower-casing can't handle, so the caller takes the Unicode path.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
        if (c == '-' || c == '_')
            continue;
        // Checked after separators are skipped, so only kept characters count: 24 of them fit, and
        // a 25th gives up before writing past the end.
        if (length == sizeof buffer)
            return false;
        // "In-Progress" is stored as "inprogress" with length 10. No terminator is written, so the
        // buffer must be read together with its length.
        buffer[length++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return true;
}

} // namespace

// Works from cheapest to dearest: an exact match, then a stack buffer for short ASCII, then an
// allocated string for the rest. Both normalising paths must drop the same characters, or a text
// would read differently depending on its length.
TreeNodeState treeStateFromText(std::string_view text) {
    // Most states come as the engine writes them, already in normal form.
    for (const auto &[known, state] : normalisedTexts)
        if (text == known)
            return state;
    char buffer[24];
    std::size_t length = 0;
    // Declared outside the branch because the view below may point into it and is read after the
    // branch ends.
    std::string slow;
    std::string_view normalised;
    // On false the buffer may hold half a text; it is ignored and the work starts again from the
    // original.
    if (normaliseShortAscii(text, buffer, length)) {
        normalised = std::string_view(buffer, length);
    } else {
        for (const char c : lowercased(trimmedWhitespaceAndNewlines(text)))
            if (c != '-' && c != '_')
                slow.push_back(c);
        normalised = slow;
    }
    for (const auto &[known, state] : normalisedTexts)
        if (normalised == known)
            return state;
    for (const auto &entry : stateTable)
        if (text == entry.raw)
            return entry.state;
    return TreeNodeState::unknown;
}

TreeNodeState treeState(const DevToolsNode &node) {
    const auto state = node.props.find("state");
    // Points into the node's props, so no copy is made; a null here stands for both a missing prop
    // and one that isn't text.
    const std::string *text = state == node.props.end() ? nullptr : state->second.asString();
    return text ? treeStateFromText(*text) : TreeNodeState::unknown;
}

std::string_view treeStateRawValue(TreeNodeState state) { return row(state).raw; }
std::string_view treeStateDisplayName(TreeNodeState state) { return row(state).label; }
std::string_view treeStateSymbolName(TreeNodeState state) { return row(state).symbol; }
std::string_view treeStateColorName(TreeNodeState state) { return row(state).color; }
std::string_view nodeTypeSymbolName(QuenlarkNodeType type) { return typeRow(type).symbol; }
std::string_view nodeTypeSearchName(QuenlarkNodeType type) { return typeRow(type).searchName; }

} // namespace Quenlark

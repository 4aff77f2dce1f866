/*
 * Converts the open tabs to and from one JSON array, in which each element has a kind and a
 * payload under the key for that kind. Reading decodes element by element, so a bad entry lands in
 * the rejected list with its text and reason while the others still load. Writing puts the run
 * tabs first, then the terminal tabs; reading sorts them back into two lists.
 */
#include "workspaces/PersistedSessions.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

struct Entry {
    enum class Kind { run, terminal };
    Kind kind = Kind::run;
    std::optional<RunWorkspace> runTab;
    std::optional<TerminalWorkspaceRecord> terminalTab;
};

// Errors found here carry the element's path plus the key that failed. Those from
// runWorkspaceFromJson() are passed on as they are, since it is given no path.
std::expected<Entry, DecodingError> decodeEntry(const nlohmann::json &json, const CodingPath &path) {
    if (!json.is_object())
        return std::unexpected(DecodingError::typeMismatch(path, "Dictionary", json.type_name()));
    const auto kind = json.find("kind");
    if (kind == json.end())
        return std::unexpected(DecodingError::keyNotFound(appendingKey(path, "kind"), "No value for key \"kind\""));
    if (!kind->is_string())
        return std::unexpected(DecodingError::typeMismatch(appendingKey(path, "kind"), "String", kind->type_name()));
    Entry entry;
    const std::string kindText = kind->get<std::string>();
    if (kindText == "run")
        entry.kind = Entry::Kind::run;
    else if (kindText == "terminal")
        entry.kind = Entry::Kind::terminal;
    else
        return std::unexpected(DecodingError::dataCorrupted(
            appendingKey(path, "kind"), "Cannot initialize Kind from invalid String value " + kindText));
    // A missing or null payload is no error here and leaves the field empty. Both payloads are
    // decoded whatever the kind, so a broken one rejects the entry even when the kind names the
    // other.
    if (const auto run = json.find("runTab"); run != json.end() && !run->is_null()) {
        auto tab = runWorkspaceFromJson(*run);
        if (!tab)
            return std::unexpected(tab.error());
        entry.runTab = std::move(*tab);
    }
    if (const auto terminal = json.find("terminalTab"); terminal != json.end() && !terminal->is_null()) {
        auto record = terminalWorkspaceRecordFromJson(*terminal, appendingKey(path, "terminalTab"));
        if (!record)
            return std::unexpected(record.error());
        entry.terminalTab = std::move(*record);
    }
    return entry;
}

} // namespace

PersistedSessionRead readPersistedSessions(const std::string &text) {
    PersistedSessionRead read;
    const auto document = nlohmann::json::parse(text, nullptr, false);
    // Invalid JSON gives a discarded value, which is not an array either, so both cases reject the
    // whole text as one item.
    if (!document.is_array()) {
        read.rejected.push_back({text, document.is_discarded() ? "The given data was not valid JSON."
                                                               : "Expected to decode Array but found " +
                                                                     std::string(document.type_name()) + " instead."});
        return read;
    }
    int index = 0;
    for (const auto &element : document) {
        // The index goes up for rejected elements too, so the path matches the position in the
        // document: the third element has index 2.
        auto entry = decodeEntry(element, {CodingKey::index(index++)});
        if (!entry) {
            read.rejected.push_back({element.dump(), entry.error().description()});
            continue;
        }
        if (entry->kind == Entry::Kind::run && entry->runTab)
            read.runTabs.push_back(std::move(*entry->runTab));
        else if (entry->kind == Entry::Kind::terminal && entry->terminalTab)
            read.terminalTabs.push_back(std::move(*entry->terminalTab));
    }
    return read;
}

std::string writePersistedSessions(const std::vector<RunWorkspace> &runTabs,
                                   const std::vector<TerminalWorkspaceRecord> &terminalTabs) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto &tab : runTabs)
        entries.push_back({{"kind", "run"}, {"runTab", toJson(tab)}});
    for (const auto &record : terminalTabs)
        entries.push_back({{"kind", "terminal"}, {"terminalTab", toJson(record)}});
    // Replacement of invalid UTF-8 keeps a stray byte in a title from failing the save.
    return entries.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The prefix keeps this key apart from the bare workspace key.
std::string unreadableSessionsKey(const std::string &workspaceKey) { return "unreadable-sessions:" + workspaceKey; }

} // namespace Quenlark

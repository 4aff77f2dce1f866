/*
 * Reads issues leniently and writes them in one fixed form. The field readers turn unusable values
 * into absent ones, and firstOf lets a field be found under several keys. Only a value that is not
 * an object makes decode fail; a missing id or title gets a fallback.
 */
#include "models/QuenlarkIssue.h"

#include "foundation/LenientJSON.h"
#include "foundation/NumberText.h"
#include "models/KeyReads.h"
#include "models/QuenlarkIssueNameRef.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

// Goes by usable value, not by presence of the key: with a blank "body" and a "description" of
// "x", the result is "x". The reader must return an optional, since the return type is taken from
// it.
template <typename Read>
auto firstOf(const KeyedContainer &container, std::initializer_list<std::string_view> keys, Read read)
    -> decltype(read(container, std::string_view())) {
    for (std::string_view key : keys) {
        if (auto value = read(container, key))
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> issueTextField(const KeyedContainer &container, std::string_view key) {
    return nonEmptyTrimmed(idTextField(container, key));
}

std::optional<std::int64_t> issueIntegerField(const KeyedContainer &container, std::string_view key) {
    const nlohmann::json *value = container.find(key);
    if (!value)
        return std::nullopt;
    // A JSON integer is tried first, then text: 12 and "12" both give 12.
    if (auto integer = jsonIntegerValue(*value))
        return integer;
    if (value->is_string())
        return decimalIntegerText(value->get_ref<const std::string &>());
    return std::nullopt;
}

std::optional<std::vector<std::string>> issueNameList(const KeyedContainer &container, std::string_view key) {
    const nlohmann::json *value = container.find(key);
    if (!value || !value->is_array())
        return std::nullopt;
    // An empty array passes this test too, so it gives an empty list, not an absent one. Texts are
    // taken as they are, blanks included.
    if (std::all_of(value->begin(), value->end(), [](const nlohmann::json &e) { return e.is_string(); }))
        return value->get<std::vector<std::string>>();
    std::vector<std::string> names;
    for (const nlohmann::json &element : *value) {
        // A mixed list ends up here and fails at its first text, because a name ref must be an
        // object. The error is dropped, so no path is passed.
        auto ref = QuenlarkIssueNameRef::decode(element);
        if (!ref)
            return std::nullopt; // one element of another kind fails the whole form
        if (auto name = ref->displayName())
            names.push_back(std::move(*name));
    }
    return names;
}

std::expected<QuenlarkIssue, DecodingError> QuenlarkIssue::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    QuenlarkIssue issue;
    // Read before the id, which falls back on it: "number" 42 without a usable "id" gives
    // "issue-42". Issues with neither all share the id "issue".
    issue.number = issueIntegerField(c, "number");
    if (auto id = idTextField(c, "id"))
        issue.id = std::move(*id); // kept as it is, not trimmed
    else if (issue.number)
        issue.id = "issue-" + std::to_string(*issue.number);
    else
        issue.id = "issue";
    issue.title = issueTextField(c, "title").value_or(std::string());
    issue.body = firstOf(c, {"body", "description"}, issueTextField);
    issue.state = firstOf(c, {"state", "status"}, issueTextField);
    issue.labels = issueNameList(c, "labels");
    issue.assignees = issueNameList(c, "assignees");
    issue.commentCount = firstOf(c, {"commentCount", "comments", "comment_count", "comments_count"}, issueIntegerField);
    return issue;
}

nlohmann::json QuenlarkIssue::encode() const {
    // The nested braces make an object with one key; nlohmann reads a list of text-and-value pairs
    // as an object.
    nlohmann::json out = {{"id", id}};
    putIfPresent(out, "number", number);
    out["title"] = title;
    putIfPresent(out, "body", body);
    putIfPresent(out, "state", state);
    putIfPresent(out, "labels", labels);
    putIfPresent(out, "assignees", assignees);
    // Whichever alternate key supplied the count, it is written under this one, the first that
    // decode tries.
    putIfPresent(out, "commentCount", commentCount);
    return out;
}

} // namespace Quenlark

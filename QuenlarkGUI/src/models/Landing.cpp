/*
 * Reads a landing from JSON that may spell its keys in several ways and writes it back under one
 * fixed set of names. Only the title is required. The id is settled last, because without one of
 * its own it is built from the number or the title.
 */
#include "models/Landing.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<Landing, DecodingError> Landing::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    Landing landing;

    QLK_TRY_ASSIGN(landing.number, c.decodeInt64IfPresent("number"));
    QLK_TRY_ASSIGN(landing.title, c.decodeString("title"));
    QLK_TRY_ASSIGN(landing.description, firstText(c, {"description", "body"}));
    QLK_TRY_ASSIGN(landing.state, c.decodeStringIfPresent("state"));
    QLK_TRY_ASSIGN(landing.targetBranch, firstText(c, {"targetBranch", "targetBookmark", "target_bookmark"}));
    QLK_TRY_ASSIGN(landing.createdAt, firstText(c, {"createdAt", "created_at"}));
    QLK_TRY_ASSIGN(landing.reviewStatus, firstText(c, {"reviewStatus", "review_status"}));

    // The author: a text; else an object named by its first present member;
    // a value of any other kind is ignored.
    if (const nlohmann::json *author = c.find("author")) {
        if (author->is_string()) {
            landing.author = author->get<std::string>();
        } else if (author->is_object()) {
            // The nested container carries the author's path, so errors point inside the object. A
            // wrongly typed "login" therefore fails the landing, although an author that is a
            // number or a list is ignored.
            auto nested = KeyedContainer::make(*author, c.pathFor("author"));
            if (!nested)
                return std::unexpected(nested.error());
            QLK_TRY_ASSIGN(landing.author, firstText(*nested, {"login", "name", "email"}));
        }
    }

    std::optional<std::string> id;
    QLK_TRY_ASSIGN(id, c.decodeStringIfPresent("id"));
    // A supplied id is kept even when empty; otherwise number 12 gives "landing-12", and without a
    // number the title serves as id.
    if (id)
        landing.id = std::move(*id);
    else if (landing.number)
        landing.id = "landing-" + std::to_string(*landing.number);
    else
        landing.id = landing.title;
    return landing;
}

nlohmann::json Landing::encode() const {
    // A derived id is written like a supplied one, so decoding the output gives the same id.
    nlohmann::json out = {{"id", id}};
    putIfPresent(out, "number", number);
    out["title"] = title;
    putIfPresent(out, "description", description);
    putIfPresent(out, "state", state);
    putIfPresent(out, "targetBranch", targetBranch);
    putIfPresent(out, "author", author);
    putIfPresent(out, "createdAt", createdAt);
    putIfPresent(out, "reviewStatus", reviewStatus);
    return out;
}

} // namespace Quenlark

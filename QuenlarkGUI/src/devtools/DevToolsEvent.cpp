/*
 * Converts dev-tools stream events between JSON and the three payload types. DevToolsEvent::decode
 * works out which envelope it was given, checks the event name, and hands the payload JSON with
 * its coding path to eventOfName, which picks the payload type; payloadEvent then runs that type's
 * own decode and wraps the result in the variant. The decoders stop at the first field that fails
 * and pass its error up unchanged, so a caller gets either a complete event or one error with its
 * path.
 */
#include "devtools/DevToolsEvent.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

template <typename T> using Decoded = std::expected<T, DecodingError>;

template <typename Payload> Decoded<DevToolsEvent> payloadEvent(const nlohmann::json &json, const CodingPath &path) {
    auto payload = Payload::decode(json, path);
    if (!payload)
        return std::unexpected(payload.error());
    return DevToolsEvent{std::move(*payload)};
}

// Precondition: name has passed isEventName. Whatever is not "snapshot" or "delta" falls through
// to the gap resync, so a new event name needs a branch here as well as an entry in isEventName.
Decoded<DevToolsEvent> eventOfName(const std::string &name, const nlohmann::json &json, const CodingPath &path) {
    if (name == "snapshot")
        return payloadEvent<DevToolsSnapshot>(json, path);
    if (name == "delta")
        return payloadEvent<DevToolsDelta>(json, path);
    return payloadEvent<DevToolsGapResync>(json, path);
}

bool isEventName(const std::string &name) { return name == "snapshot" || name == "delta" || name == "gapResync"; }

} // namespace

Decoded<DevToolsSnapshot> DevToolsSnapshot::decode(const nlohmann::json &json, const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    DevToolsSnapshot snapshot;
    auto version = c->decodeInt64IfPresent("version");
    if (!version)
        return std::unexpected(version.error());
    // A snapshot that carries no version counts as version 1.
    snapshot.version = version->value_or(1);
    auto runId = c->decodeString("runId");
    if (!runId)
        return std::unexpected(runId.error());
    snapshot.runId = std::move(*runId);
    auto frameNo = c->decodeInt64("frameNo");
    if (!frameNo)
        return std::unexpected(frameNo.error());
    snapshot.frameNo = *frameNo;
    auto seq = c->decodeInt64("seq");
    if (!seq)
        return std::unexpected(seq.error());
    snapshot.seq = *seq;
    const nlohmann::json *root = c->find("root");
    // A missing root and a root that is JSON null give different errors, and both are refused, so
    // a decoded snapshot has a root node.
    if (!root)
        return std::unexpected(DecodingError::keyNotFound(c->pathFor("root")));
    if (root->is_null())
        return std::unexpected(DecodingError::valueNotFound(c->pathFor("root"), "DevToolsNode"));
    auto node = DevToolsNode::decode(*root, c->pathFor("root"));
    if (!node)
        return std::unexpected(node.error());
    snapshot.root = std::move(*node);
    // An absent or null runState leaves the optional empty; one that is present but malformed
    // fails the whole snapshot.
    if (!c->isAbsentOrNull("runState")) {
        auto state = RunStateView::decode(*c->find("runState"), c->pathFor("runState"));
        if (!state)
            return std::unexpected(state.error());
        snapshot.runState = std::move(*state);
    }
    return snapshot;
}

nlohmann::json DevToolsSnapshot::encode() const {
    // A null root pointer is written as an explicit JSON null, so the "root" key is there in
    // either case.
    nlohmann::json out = {{"version", version},
                          {"runId", runId},
                          {"frameNo", frameNo},
                          {"seq", seq},
                          {"root", root ? root->encode() : nlohmann::json()}};
    if (runState)
        out["runState"] = runState->encode();
    return out;
}

Decoded<DevToolsGapResync> DevToolsGapResync::decode(const nlohmann::json &json, const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    auto from = c->decodeInt64("fromSeq");
    if (!from)
        return std::unexpected(from.error());
    auto to = c->decodeInt64("toSeq");
    if (!to)
        return std::unexpected(to.error());
    return DevToolsGapResync{*from, *to};
}

nlohmann::json DevToolsGapResync::encode() const { return {{"fromSeq", fromSeq}, {"toSeq", toSeq}}; }

Decoded<DevToolsEvent> DevToolsEvent::decode(const nlohmann::json &json, const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    auto kind = c->decodeStringIfPresent("kind");
    if (!kind)
        return std::unexpected(kind.error());
    // "kind" is looked at before "type": once it has a value, "type" is not read, even if the kind
    // turns out to be unknown.
    if (*kind) {
        if (!isEventName(**kind))
            return std::unexpected(
                DecodingError::dataCorrupted(c->pathFor("kind"), "Unknown DevToolsEvent kind: " + **kind));
        // In the nested form the kind doubles as the payload's key: for {"kind": "delta", "delta":
        // {...}} the payload is read from "delta", and its errors carry a path that ends in that
        // key.
        const nlohmann::json *payload = c->find(**kind);
        if (!payload)
            return std::unexpected(DecodingError::keyNotFound(c->pathFor(**kind)));
        return eventOfName(**kind, *payload, c->pathFor(**kind));
    }
    auto type = c->decodeStringIfPresent("type");
    if (!type)
        return std::unexpected(type.error());
    if (*type) {
        if (!isEventName(**type))
            return std::unexpected(
                DecodingError::dataCorrupted(c->pathFor("type"), "Unknown DevToolsEvent type: " + **type));
        // In the flat form the payload fields sit beside "type", so the whole object is decoded
        // again as the payload and the path stays as it was.
        return eventOfName(**type, json, path);
    }
    return std::unexpected(
        DecodingError::keyNotFound(c->pathFor("kind"), "Expected either 'kind' or 'type' in DevToolsEvent"));
}

nlohmann::json DevToolsEvent::encode() const {
    return std::visit(
        [](const auto &payload) -> nlohmann::json {
            using T = std::decay_t<decltype(payload)>;
            const char *kind = std::is_same_v<T, DevToolsSnapshot> ? "snapshot"
                               : std::is_same_v<T, DevToolsDelta>  ? "delta"
                                                                   : "gapResync";
            // This version belongs to the envelope and is a constant 1; the payload writes its own
            // inside the nested object. The nested branch of decode does not read the envelope's.
            return {{"version", 1}, {"kind", kind}, {kind, payload.encode()}};
        },
        value);
}

std::int64_t DevToolsEvent::sequenceNumber() const {
    if (const auto *s = snapshot())
        return s->seq;
    if (const auto *d = delta())
        return d->seq;
    // Two of the three alternatives are ruled out by now, so the pointer is used without a null
    // test. A fourth alternative would need its own branch above.
    return gapResync()->toSeq;
}

} // namespace Quenlark

/*
 * Turns a stored tab record into a hash, into a JSON object and back from one. The reader goes
 * through the keys in a fixed order and stops at the first failure, so a caller gets either a
 * complete record or one DecodingError, not a half-filled record. Hash, writer and reader each
 * name the fields by hand, while equality is defaulted in the struct. A new field therefore has to
 * be added to all three here, under the same key in writer and reader.
 */
#include "workspaces/TerminalWorkspaceRecord.h"

#include "workspaces/WorkspaceJsonReads.h"

#include "foundation/KeyedContainer.h"

#include <QHash>

#include <nlohmann/json.hpp>

namespace Quenlark {

using ::qHash;

namespace {

// A decoding error of a nested reader, moved to the key it was read under.
DecodingError at(const DecodingError &error, const CodingPath &path) {
    // A non-empty path already points at the failing spot and is more exact than the key, so it is
    // kept. An empty one comes from readers called without a path, such as the backend and hijack
    // ones below.
    if (!error.codingPath().empty())
        return error;
    return DecodingError(error.kind(), path, error.debugDescription());
}

} // namespace

size_t qHash(const TerminalWorkspaceRecord &r, size_t seed) {
    seed = qHashMulti(seed, r.terminalId, r.title, r.preview, epochMillis(r.timestamp), epochMillis(r.createdAt));
    seed = WorkspaceJson::hashOptional(r.workingDirectory, seed);
    seed = WorkspaceJson::hashOptional(r.command, seed);
    seed = qHash(r.backend, seed);
    for (const auto *text : {&r.rootSurfaceId, &r.tmuxSocketName, &r.tmuxSessionName, &r.sessionId, &r.runId})
        seed = WorkspaceJson::hashOptional(*text, seed);
    // Presence is mixed in before the value, so an absent binding still contributes to the seed.
    // The snapshot is handled the same way below.
    seed = qHash(quint8(r.hijack.has_value()), seed);
    if (r.hijack)
        seed = qHash(*r.hijack, seed);
    seed = qHashMulti(seed, quint8(r.isPinned), int(r.rootKind));
    seed = WorkspaceJson::hashOptional(r.browserURLString, seed);
    // -1 stands for no agent kind.
    seed = qHash(r.agentKind ? int(*r.agentKind) : -1, seed);
    seed = WorkspaceJson::hashOptional(r.agentSessionId, seed);
    seed = qHash(quint8(r.snapshot.has_value()), seed);
    return r.snapshot ? qHash(*r.snapshot, seed) : seed;
}

nlohmann::json toJson(const TerminalWorkspaceRecord &r) {
    nlohmann::json json = nlohmann::json::object();
    // Writes the key only when the optional holds a value. An empty but present string is still
    // written, so it stays distinct from an absent one.
    auto put = [&json](const char *key, const std::optional<QString> &text) {
        if (text)
            json[key] = WorkspaceJson::utf8(*text);
    };
    json["terminalId"] = WorkspaceJson::utf8(r.terminalId);
    json["title"] = WorkspaceJson::utf8(r.title);
    json["preview"] = WorkspaceJson::utf8(r.preview);
    json["timestamp"] = epochMillis(r.timestamp);
    json["createdAt"] = epochMillis(r.createdAt);
    put("workingDirectory", r.workingDirectory);
    put("command", r.command);
    json["backend"] = toJson(r.backend);
    put("rootSurfaceId", r.rootSurfaceId);
    put("tmuxSocketName", r.tmuxSocketName);
    put("tmuxSessionName", r.tmuxSessionName);
    put("sessionId", r.sessionId);
    put("runId", r.runId);
    if (r.hijack)
        json["hijack"] = toJson(*r.hijack);
    json["isPinned"] = r.isPinned;
    json["rootKind"] = toJson(r.rootKind);
    put("browserURLString", r.browserURLString);
    if (r.agentKind)
        json["agentKind"] = ExternalAgent::rawValue(*r.agentKind);
    put("agentSessionId", r.agentSessionId);
    if (r.snapshot)
        json["snapshot"] = toJson(*r.snapshot);
    return json;
}

std::expected<TerminalWorkspaceRecord, DecodingError> terminalWorkspaceRecordFromJson(const nlohmann::json &value,
                                                                                      const CodingPath &path) {
    auto c = KeyedContainer::make(value, path);
    if (!c)
        return std::unexpected(c.error());
    TerminalWorkspaceRecord r;
    // The braced list needs pairs of one type, here a key with a QString pointer. That is why the
    // two time points have a loop of their own.
    for (auto [key, field] :
         {std::pair{"terminalId", &r.terminalId}, std::pair{"title", &r.title}, std::pair{"preview", &r.preview}}) {
        auto text = WorkspaceJson::text(*c, key);
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }
    for (auto [key, field] : {std::pair{"timestamp", &r.timestamp}, std::pair{"createdAt", &r.createdAt}}) {
        auto ms = c->decodeInt64(key);
        if (!ms)
            return std::unexpected(ms.error());
        *field = TimePointMs(std::chrono::milliseconds(*ms));
    }
    // The result is inverted compared with the other reads: a value means failure and nullopt
    // means success, so callers return when the condition holds.
    auto readText = [&c](const char *key, std::optional<QString> &field) -> std::optional<DecodingError> {
        auto text = WorkspaceJson::optionalText(*c, key);
        if (!text)
            return text.error();
        field = *text;
        return std::nullopt;
    };
    for (auto [key, field] : {std::pair{"workingDirectory", &r.workingDirectory}, std::pair{"command", &r.command}})
        if (auto error = readText(key, *field))
            return std::unexpected(*error);

    // The test has to come before find, whose result is dereferenced. When it fails, r.backend
    // keeps the default from the struct.
    if (!c->isAbsentOrNull("backend")) {
        auto backend = terminalBackendFromJson(*c->find("backend"));
        if (!backend)
            return std::unexpected(at(backend.error(), c->pathFor("backend")));
        r.backend = *backend;
    }
    const std::pair<const char *, std::optional<QString> *> texts[] = {{"rootSurfaceId", &r.rootSurfaceId},
                                                                       {"tmuxSocketName", &r.tmuxSocketName},
                                                                       {"tmuxSessionName", &r.tmuxSessionName},
                                                                       {"sessionId", &r.sessionId},
                                                                       {"runId", &r.runId}};
    for (auto [key, field] : texts)
        if (auto error = readText(key, *field))
            return std::unexpected(*error);

    if (!c->isAbsentOrNull("hijack")) {
        auto hijack = hijackBindingFromJson(*c->find("hijack"));
        if (!hijack)
            return std::unexpected(at(hijack.error(), c->pathFor("hijack")));
        r.hijack = *hijack;
    }
    // Two layers: the outer one tells whether decoding worked, the inner one whether a value was
    // there. Only the inner one falls back to false.
    auto pinned = c->decodeBoolIfPresent("isPinned");
    if (!pinned)
        return std::unexpected(pinned.error());
    r.isPinned = pinned->value_or(false);
    if (!c->isAbsentOrNull("rootKind")) {
        // This reader is given the path itself, so its error is passed on without at().
        auto kind = workspaceSurfaceKindFromJson(*c->find("rootKind"), c->pathFor("rootKind"));
        if (!kind)
            return std::unexpected(kind.error());
        r.rootKind = *kind;
    }
    if (auto error = readText("browserURLString", r.browserURLString))
        return std::unexpected(*error);
    auto agent = c->decodeStringIfPresent("agentKind");
    if (!agent)
        return std::unexpected(agent.error());
    // An absent kind leaves the field empty, but a string that fromRawValue doesn't know fails the
    // whole record. Removing or renaming a raw value thus makes records stored with it unreadable.
    if (*agent) {
        r.agentKind = ExternalAgent::fromRawValue(**agent);
        if (!r.agentKind)
            return std::unexpected(DecodingError::dataCorrupted(
                c->pathFor("agentKind"), "Cannot initialize ExternalAgentKind from invalid String value " + **agent));
    }
    if (auto error = readText("agentSessionId", r.agentSessionId))
        return std::unexpected(*error);
    if (!c->isAbsentOrNull("snapshot")) {
        auto snapshot = terminalWorkspaceSnapshotFromJson(*c->find("snapshot"), c->pathFor("snapshot"));
        if (!snapshot)
            return std::unexpected(snapshot.error());
        r.snapshot = std::move(*snapshot);
    }
    return r;
}

} // namespace Quenlark

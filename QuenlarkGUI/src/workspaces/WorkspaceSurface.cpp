/*
 * Gives surfaces, their kinds and their attachment states a JSON form and hashes them for Qt
 * containers. Enumerations travel as texts: the writers index a text table with the enumerator's
 * number, and the readers search the same table and cast the index back. The surface functions
 * build on those for the kind and the attachment state. Reading returns at the first error, which
 * carries the coding path of the value that failed, so a caller gets either a whole surface or one
 * error.
 */
#include "workspaces/WorkspaceSurface.h"

#include "workspaces/WorkspaceJsonReads.h"

#include "foundation/KeyedContainer.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include <array>

namespace Quenlark {

using ::qHash;

namespace {

// The position in the table is the enumerator's number, so the order must match
// WorkspaceSurfaceKind: browser is 1 and kindTexts[1] is "browser". The texts are also the JSON
// form, so JSON written with an old text no longer reads after one is changed.
constexpr std::array<const char *, 3> kindTexts{"terminal", "browser", "markdown"};
// In the order of NativeTerminalAttachmentState::Kind, which starts with unavailable, not pending.
constexpr std::array<const char *, 3> attachmentTexts{"unavailable", "pending", "ready"};

// The raw text at `path` as one of `texts`; `typeName` names the enumeration
// in the error of an unknown text.
template <std::size_t N>
WorkspaceJson::Result<std::size_t> rawCase(const nlohmann::json &value, const CodingPath &path,
                                           const std::array<const char *, N> &texts, const char *typeName) {
    // A value that is not a string fails here, before any text is compared.
    auto text = decodeStringValue(value, path);
    if (!text)
        return std::unexpected(text.error());
    // The match is exact, including case. The index found is what the callers cast to their
    // enumeration: "markdown" gives 2, which is WorkspaceSurfaceKind::markdown.
    for (std::size_t i = 0; i < N; ++i)
        if (*text == texts[i])
            return i;
    return std::unexpected(DecodingError::dataCorrupted(path, std::string("Cannot initialize ") + typeName +
                                                                  " from invalid String value " + *text));
}

// A text that is present but empty is still written, as "", so the JSON keeps it apart from an
// absent one.
void putOptional(nlohmann::json &json, const char *key, const std::optional<QString> &text) {
    if (text)
        json[key] = WorkspaceJson::utf8(*text);
}

} // namespace

QString workspaceSurfaceKindText(WorkspaceSurfaceKind kind) {
    return QString::fromLatin1(kindTexts[std::size_t(kind)]);
}

// The lookup for plain text: an unknown text such as "Browser" gives nullopt, where the JSON
// reader gives an error with a path.
std::optional<WorkspaceSurfaceKind> workspaceSurfaceKindFromText(QStringView text) {
    for (std::size_t i = 0; i < kindTexts.size(); ++i)
        if (text == QLatin1String(kindTexts[i]))
            return WorkspaceSurfaceKind(i);
    return std::nullopt;
}

nlohmann::json toJson(WorkspaceSurfaceKind kind) { return kindTexts[std::size_t(kind)]; }

std::expected<WorkspaceSurfaceKind, DecodingError> workspaceSurfaceKindFromJson(const nlohmann::json &value,
                                                                                const CodingPath &path) {
    auto index = rawCase(value, path, kindTexts, "WorkspaceSurfaceKind");
    if (!index)
        return std::unexpected(index.error());
    return WorkspaceSurfaceKind(*index);
}

// The hash of the kind seeds the hash of the message, so both fields that equality compares take
// part.
size_t qHash(const NativeTerminalAttachmentState &state, size_t seed) {
    return WorkspaceJson::hashOptional(state.message(), qHash(int(state.kind()), seed));
}

nlohmann::json toJson(const NativeTerminalAttachmentState &state) {
    nlohmann::json json{{"kind", attachmentTexts[std::size_t(state.kind())]}};
    if (state.isUnavailable())
        putOptional(json, "message", state.message());
    return json;
}

std::expected<NativeTerminalAttachmentState, DecodingError>
nativeTerminalAttachmentStateFromJson(const nlohmann::json &value, const CodingPath &path) {
    // Fails when the value cannot be read as a keyed container; the paths of later errors are
    // built from this container.
    auto c = KeyedContainer::make(value, path);
    if (!c)
        return std::unexpected(c.error());
    const nlohmann::json *kindValue = c->find("kind");
    if (!kindValue)
        return std::unexpected(DecodingError::keyNotFound(c->pathFor("kind")));
    auto kind = rawCase(*kindValue, c->pathFor("kind"), attachmentTexts, "NativeTerminalAttachmentState");
    if (!kind)
        return std::unexpected(kind.error());
    // Pending and ready return before "message" is looked at, so a message stored beside them is
    // dropped, even one of the wrong type.
    switch (NativeTerminalAttachmentState::Kind(*kind)) {
    case NativeTerminalAttachmentState::Kind::pending: return NativeTerminalAttachmentState::pending();
    case NativeTerminalAttachmentState::Kind::ready: return NativeTerminalAttachmentState::ready();
    case NativeTerminalAttachmentState::Kind::unavailable: break;
    }
    auto message = WorkspaceJson::optionalText(*c, "message");
    if (!message)
        return std::unexpected(message.error());
    return NativeTerminalAttachmentState::unavailable(*message);
}

// Equality compares every field, so a field added to the struct belongs here too. Each step takes
// the last result as its seed, which makes the order count: the same text in runId and in
// sessionId gives different steps.
size_t qHash(const WorkspaceSurface &s, size_t seed) {
    seed = qHashMulti(seed, s.id, int(s.kind), s.title, s.subtitle, epochMillis(s.createdAt), quint8(s.hasCustomTitle));
    for (const auto *text : {&s.browserURLString, &s.terminalWorkingDirectory, &s.terminalCommand, &s.runId})
        seed = WorkspaceJson::hashOptional(*text, seed);
    seed = qHash(s.terminalBackend, seed);
    for (const auto *text : {&s.tmuxSocketName, &s.tmuxSessionName, &s.sessionId})
        seed = WorkspaceJson::hashOptional(*text, seed);
    // Whether there is a state is hashed before the state itself, so an absent one takes part as
    // well.
    seed = qHash(quint8(s.nativeAttachmentState.has_value()), seed);
    if (s.nativeAttachmentState)
        seed = qHash(*s.nativeAttachmentState, seed);
    seed = WorkspaceJson::hashOptional(s.markdownFilePath, seed);
    // The start mark is part of the value: setting or clearing it changes the hash and the
    // equality of an otherwise unchanged surface.
    return qHash(quint8(s.isStarting), seed);
}

// Every key written here has its counterpart in workspaceSurfaceFromJson. A key renamed on one
// side only would fail there if required, or be lost without an error if optional.
nlohmann::json toJson(const WorkspaceSurface &s) {
    nlohmann::json json = nlohmann::json::object();
    json["id"] = toJson(s.id);
    json["kind"] = toJson(s.kind);
    json["title"] = WorkspaceJson::utf8(s.title);
    json["subtitle"] = WorkspaceJson::utf8(s.subtitle);
    json["createdAt"] = epochMillis(s.createdAt);
    json["hasCustomTitle"] = s.hasCustomTitle;
    putOptional(json, "browserURLString", s.browserURLString);
    putOptional(json, "terminalWorkingDirectory", s.terminalWorkingDirectory);
    putOptional(json, "terminalCommand", s.terminalCommand);
    putOptional(json, "runId", s.runId);
    json["terminalBackend"] = toJson(s.terminalBackend);
    putOptional(json, "tmuxSocketName", s.tmuxSocketName);
    putOptional(json, "tmuxSessionName", s.tmuxSessionName);
    putOptional(json, "sessionId", s.sessionId);
    if (s.nativeAttachmentState)
        json["nativeAttachmentState"] = toJson(*s.nativeAttachmentState);
    putOptional(json, "markdownFilePath", s.markdownFilePath);
    // Left out when false, since the reader takes an absent mark as false.
    if (s.isStarting)
        json["isStarting"] = true;
    return json;
}

std::expected<WorkspaceSurface, DecodingError> workspaceSurfaceFromJson(const nlohmann::json &value,
                                                                        const CodingPath &path) {
    auto c = KeyedContainer::make(value, path);
    if (!c)
        return std::unexpected(c.error());
    // Starts from the defaults of the struct, which stay in place for optional keys that are
    // absent.
    WorkspaceSurface s;

    auto id = WorkspaceJson::uuid(*c, "id");
    if (!id)
        return std::unexpected(id.error());
    s.id = SurfaceID(*id);

    const nlohmann::json *kindValue = c->find("kind");
    if (!kindValue)
        return std::unexpected(DecodingError::keyNotFound(c->pathFor("kind")));
    auto kind = workspaceSurfaceKindFromJson(*kindValue, c->pathFor("kind"));
    if (!kind)
        return std::unexpected(kind.error());
    s.kind = *kind;

    // Each key is paired with a pointer to its field, so the loop writes straight into s.
    for (auto [key, field] : {std::pair{"title", &s.title}, std::pair{"subtitle", &s.subtitle}}) {
        auto text = WorkspaceJson::text(*c, key);
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }
    auto createdAt = c->decodeInt64("createdAt");
    if (!createdAt)
        return std::unexpected(createdAt.error());
    // The stored number counts milliseconds: 1500 is one and a half seconds after the start of
    // 1970.
    s.createdAt = TimePointMs(std::chrono::milliseconds(*createdAt));
    auto custom = c->decodeBool("hasCustomTitle");
    if (!custom)
        return std::unexpected(custom.error());
    s.hasCustomTitle = *custom;

    // The optional texts, all read by the one loop below. A new optional text needs a row here, a
    // putOptional in toJson and a place in qHash.
    const std::pair<const char *, std::optional<QString> *> optionals[] = {
        {"browserURLString", &s.browserURLString},
        {"terminalWorkingDirectory", &s.terminalWorkingDirectory},
        {"terminalCommand", &s.terminalCommand},
        {"runId", &s.runId},
        {"tmuxSocketName", &s.tmuxSocketName},
        {"tmuxSessionName", &s.tmuxSessionName},
        {"sessionId", &s.sessionId},
        {"markdownFilePath", &s.markdownFilePath},
    };
    for (auto [key, field] : optionals) {
        auto text = WorkspaceJson::optionalText(*c, key);
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }

    const nlohmann::json *backend = c->find("terminalBackend");
    if (!backend)
        return std::unexpected(DecodingError::keyNotFound(c->pathFor("terminalBackend")));
    // This reader takes no path, so its error is rebuilt below with the same kind and description
    // and the path of "terminalBackend".
    auto backendValue = terminalBackendFromJson(*backend);
    if (!backendValue) {
        const DecodingError &e = backendValue.error();
        return std::unexpected(DecodingError(e.kind(), c->pathFor("terminalBackend"), e.debugDescription()));
    }
    s.terminalBackend = *backendValue;

    // Null counts as absent. Past this check the key is known to be there, so the result of find
    // can be dereferenced.
    if (!c->isAbsentOrNull("nativeAttachmentState")) {
        auto state = nativeTerminalAttachmentStateFromJson(*c->find("nativeAttachmentState"),
                                                           c->pathFor("nativeAttachmentState"));
        if (!state)
            return std::unexpected(state.error());
        s.nativeAttachmentState = *state;
    }
    // An explicit false is accepted too, though toJson never writes one.
    if (!c->isAbsentOrNull("isStarting")) {
        auto starting = c->decodeBool("isStarting");
        if (!starting)
            return std::unexpected(starting.error());
        s.isStarting = *starting;
    }
    return s;
}

} // namespace Quenlark

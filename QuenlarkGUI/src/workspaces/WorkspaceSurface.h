#pragma once
// One surface of a terminal workspace (a terminal, browser or markdown pane)
// and the attachment state of a terminal kept by the session daemon. Plain
// values with field-wise equality, hashing and one JSON form each: absent
// optional fields are left out, never written as null; reading is strict
// (missing required keys, wrong types and unknown raw texts fail) and ignores
// unknown keys. Points in time are milliseconds since 1970.

#include "workspaces/RunTabRecords.h"
#include "workspaces/TypedIdentifier.h"

#include "foundation/DecodingError.h"

#include <QString>

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace Quenlark {

enum class WorkspaceSurfaceKind { terminal, browser, markdown };

QString workspaceSurfaceKindText(WorkspaceSurfaceKind kind);
std::optional<WorkspaceSurfaceKind> workspaceSurfaceKindFromText(QStringView text);
nlohmann::json toJson(WorkspaceSurfaceKind kind);
std::expected<WorkspaceSurfaceKind, DecodingError> workspaceSurfaceKindFromJson(const nlohmann::json &value,
                                                                                const CodingPath &path = {});

// Whether a daemon-backed terminal has a session it can attach to.
class NativeTerminalAttachmentState {
public:
    enum class Kind { unavailable, pending, ready };

    static NativeTerminalAttachmentState pending() { return NativeTerminalAttachmentState(Kind::pending, {}); }
    static NativeTerminalAttachmentState ready() { return NativeTerminalAttachmentState(Kind::ready, {}); }
    static NativeTerminalAttachmentState unavailable(std::optional<QString> message = std::nullopt) {
        return NativeTerminalAttachmentState(Kind::unavailable, std::move(message));
    }

    Kind kind() const { return m_kind; }
    bool isReady() const { return m_kind == Kind::ready; }
    bool isPending() const { return m_kind == Kind::pending; }
    bool isUnavailable() const { return m_kind == Kind::unavailable; }
    // Only an unavailable state carries a message.
    const std::optional<QString> &message() const { return m_message; }

    friend bool operator==(const NativeTerminalAttachmentState &, const NativeTerminalAttachmentState &) = default;

private:
    NativeTerminalAttachmentState(Kind kind, std::optional<QString> message)
        : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    std::optional<QString> m_message;
};

size_t qHash(const NativeTerminalAttachmentState &state, size_t seed = 0);
// {"kind": "pending" | "ready" | "unavailable"}, plus "message" for an
// unavailable state that has one. "message" is read for "unavailable" only.
nlohmann::json toJson(const NativeTerminalAttachmentState &state);
std::expected<NativeTerminalAttachmentState, DecodingError>
nativeTerminalAttachmentStateFromJson(const nlohmann::json &value, const CodingPath &path = {});

struct WorkspaceSurface {
    SurfaceID id;
    WorkspaceSurfaceKind kind = WorkspaceSurfaceKind::terminal;
    QString title;
    // The working directory, "Shell session", the URL or the file path.
    QString subtitle;
    TimePointMs createdAt{};
    // A title chosen by the user; automatic titles leave it alone.
    bool hasCustomTitle = false;
    std::optional<QString> browserURLString;
    std::optional<QString> terminalWorkingDirectory;
    // The command line run in the terminal, when not the login shell.
    std::optional<QString> terminalCommand;
    std::optional<QString> runId;
    // Browser and markdown surfaces carry ghostty.
    TerminalBackend terminalBackend = TerminalBackend::ghostty;
    std::optional<QString> tmuxSocketName;
    std::optional<QString> tmuxSessionName;
    // The daemon session id of a native terminal.
    std::optional<QString> sessionId;
    std::optional<NativeTerminalAttachmentState> nativeAttachmentState;
    std::optional<QString> markdownFilePath;
    // Set (and saved at once) before the surface's view is first built,
    // cleared once the view is up: a surface still marked when the
    // application starts again did not finish starting last time, and may
    // have ended the application.
    bool isStarting = false;

    friend bool operator==(const WorkspaceSurface &, const WorkspaceSurface &) = default;
};

size_t qHash(const WorkspaceSurface &surface, size_t seed = 0);
nlohmann::json toJson(const WorkspaceSurface &surface);
std::expected<WorkspaceSurface, DecodingError> workspaceSurfaceFromJson(const nlohmann::json &value,
                                                                        const CodingPath &path = {});

} // namespace Quenlark

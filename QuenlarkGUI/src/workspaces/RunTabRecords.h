#pragma once
// The small records the session store keeps for a window's tabs: an open run
// tab, the terminal backend of a terminal tab, and a terminal tab's binding
// to an agent session taken over from a run. Plain values with field-wise
// equality, hashing and their JSON forms (points in time as milliseconds
// since 1970, as the session store persists them).

#include "foundation/DecodingError.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace Quenlark {

using TimePointMs = std::chrono::sys_time<std::chrono::milliseconds>;

// Milliseconds since the Unix epoch, as the records store a time.
inline std::int64_t epochMillis(TimePointMs time) { return time.time_since_epoch().count(); }

struct RunWorkspace {
    QString runId;
    QString title;
    QString preview;
    TimePointMs timestamp{};
    TimePointMs createdAt{};

    // The tab's identity.
    const QString &id() const { return runId; }
    friend bool operator==(const RunWorkspace &, const RunWorkspace &) = default;
};

enum class TerminalBackend { ghostty, tmux, native };

QString terminalBackendText(TerminalBackend backend);
std::optional<TerminalBackend> terminalBackendFromText(QStringView text);

// The `hijack` field of a persisted terminal tab.
struct HijackBinding {
    QString agent;
    bool autoHijacked = false;
    std::optional<QString> resumeToken;

    friend bool operator==(const HijackBinding &, const HijackBinding &) = default;
};

size_t qHash(const RunWorkspace &value, size_t seed = 0);
size_t qHash(TerminalBackend backend, size_t seed = 0);
size_t qHash(const HijackBinding &value, size_t seed = 0);

// All five keys written; all five required on reading.
nlohmann::json toJson(const RunWorkspace &value);
std::expected<RunWorkspace, DecodingError> runWorkspaceFromJson(const nlohmann::json &value);
// A single string: "ghostty", "tmux" or "native" (case-sensitive).
nlohmann::json toJson(TerminalBackend backend);
std::expected<TerminalBackend, DecodingError> terminalBackendFromJson(const nlohmann::json &value);
// "resumeToken" only when present; never null.
nlohmann::json toJson(const HijackBinding &value);
std::expected<HijackBinding, DecodingError> hijackBindingFromJson(const nlohmann::json &value);

} // namespace Quenlark

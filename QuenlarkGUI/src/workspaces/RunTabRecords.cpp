#include "workspaces/RunTabRecords.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

#include <array>

namespace Quenlark {

namespace {

constexpr std::array<const char *, 3> backendTexts{"ghostty", "tmux", "native"};

std::string utf8(const QString &text) { return text.toStdString(); }

} // namespace

QString terminalBackendText(TerminalBackend backend) { return QString::fromLatin1(backendTexts[std::size_t(backend)]); }

std::optional<TerminalBackend> terminalBackendFromText(QStringView text) {
    for (std::size_t i = 0; i < backendTexts.size(); ++i)
        if (text == QLatin1String(backendTexts[i]))
            return TerminalBackend(i);
    return std::nullopt;
}

size_t qHash(const RunWorkspace &value, size_t seed) {
    return qHashMulti(seed, value.runId, value.title, value.preview, epochMillis(value.timestamp),
                      epochMillis(value.createdAt));
}

size_t qHash(TerminalBackend backend, size_t seed) { return qHash(terminalBackendText(backend), seed); }

size_t qHash(const HijackBinding &value, size_t seed) {
    seed = qHashMulti(seed, value.agent, quint8(value.autoHijacked), quint8(value.resumeToken.has_value()));
    return value.resumeToken ? qHash(*value.resumeToken, seed) : seed;
}

nlohmann::json toJson(const RunWorkspace &value) {
    return {{"runId", utf8(value.runId)},
            {"title", utf8(value.title)},
            {"preview", utf8(value.preview)},
            {"timestamp", epochMillis(value.timestamp)},
            {"createdAt", epochMillis(value.createdAt)}};
}

std::expected<RunWorkspace, DecodingError> runWorkspaceFromJson(const nlohmann::json &value) {
    auto c = KeyedContainer::make(value);
    if (!c)
        return std::unexpected(c.error());
    auto runId = c->decodeString("runId");
    auto title = runId ? c->decodeString("title") : runId;
    auto preview = title ? c->decodeString("preview") : title;
    if (!preview)
        return std::unexpected(preview.error());
    auto timestamp = c->decodeInt64("timestamp");
    auto createdAt = timestamp ? c->decodeInt64("createdAt") : timestamp;
    if (!createdAt)
        return std::unexpected(createdAt.error());
    return RunWorkspace{QString::fromStdString(*runId), QString::fromStdString(*title),
                        QString::fromStdString(*preview), TimePointMs(std::chrono::milliseconds(*timestamp)),
                        TimePointMs(std::chrono::milliseconds(*createdAt))};
}

nlohmann::json toJson(TerminalBackend backend) { return backendTexts[std::size_t(backend)]; }

std::expected<TerminalBackend, DecodingError> terminalBackendFromJson(const nlohmann::json &value) {
    auto text = decodeStringValue(value, {});
    if (!text)
        return std::unexpected(text.error());
    if (auto backend = terminalBackendFromText(QString::fromStdString(*text)))
        return *backend;
    return std::unexpected(
        DecodingError::dataCorrupted({}, "Cannot initialize TerminalBackend from invalid String value " + *text));
}

nlohmann::json toJson(const HijackBinding &value) {
    nlohmann::json json{{"agent", utf8(value.agent)}, {"autoHijacked", value.autoHijacked}};
    if (value.resumeToken)
        json["resumeToken"] = utf8(*value.resumeToken);
    return json;
}

std::expected<HijackBinding, DecodingError> hijackBindingFromJson(const nlohmann::json &value) {
    auto c = KeyedContainer::make(value);
    if (!c)
        return std::unexpected(c.error());
    auto agent = c->decodeString("agent");
    if (!agent)
        return std::unexpected(agent.error());
    auto autoHijacked = c->decodeBool("autoHijacked");
    if (!autoHijacked)
        return std::unexpected(autoHijacked.error());
    auto token = c->decodeStringIfPresent("resumeToken");
    if (!token)
        return std::unexpected(token.error());
    HijackBinding binding{QString::fromStdString(*agent), *autoHijacked, std::nullopt};
    if (*token)
        binding.resumeToken = QString::fromStdString(**token);
    return binding;
}

} // namespace Quenlark

#pragma once
// The one error of the dev-tools features: the engine's error codes as cases,
// with the user-facing message and recovery hint of each. `network` carries a
// transport error (its numeric code decides equality).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

// A transport failure: a numeric code and its localized description.
struct TransportError {
    int code = 0;
    std::string description;
};

class DevToolsClientError {
public:
    enum class Case {
        runNotFound,
        frameOutOfRange,
        invalidRunId,
        invalidNodeId,
        invalidIteration,
        invalidFrameNo,
        seqOutOfRange,
        nodeNotFound,
        attemptNotFound,
        iterationNotFound,
        payloadTooLarge,
        unsupportedSandbox,
        vcsError,
        workingTreeDirty,
        rewindFailed,
        diffTooLarge,
        network,
        malformedEvent,
        unknown,
        attemptNotFinished,
        nodeHasNoOutput,
        malformedOutputRow,
        confirmationRequired,
        busy,
        rateLimited,
        backpressureDisconnect,
    };

    // The error of an engine code and its message (unrecognised codes: unknown).
    DevToolsClientError(std::string_view code, const std::optional<std::string> &message);
    // The error whose code follows the last "error." in the text, or none.
    static std::optional<DevToolsClientError> fromMessage(std::string_view text);

    static DevToolsClientError make(Case kind, std::optional<std::string> text = std::nullopt,
                                    std::optional<std::int64_t> number = std::nullopt);
    static DevToolsClientError networkError(TransportError error);

    Case kind() const { return m_case; }
    // The text payload (runNotFound, malformedEvent, unknown, the optional
    // texts of unsupportedSandbox and the like).
    const std::optional<std::string> &text() const { return m_text; }
    const std::optional<std::int64_t> &number() const { return m_number; }
    const std::optional<TransportError> &transport() const { return m_transport; }

    std::string userMessage() const;
    std::optional<std::string> recoveryHint() const;

    friend bool operator==(const DevToolsClientError &a, const DevToolsClientError &b);

private:
    DevToolsClientError() = default;
    Case m_case = Case::unknown;
    std::optional<std::string> m_text;
    std::optional<std::int64_t> m_number;
    std::optional<TransportError> m_transport;
};

} // namespace Quenlark

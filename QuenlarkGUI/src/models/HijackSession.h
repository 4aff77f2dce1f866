#pragma once

// The engine's answer to taking over a run node's agent session: which agent
// engine ran it, its binary, the token that resumes the conversation, the
// working directory and optionally an explicit command line ("launch").
// Missing fields are derived from the launch object; a reply with no run id,
// no engine, no launch and no resume token is refused ("Missing hijack
// session payload"). resumeLaunchSpec() gives the command line to start.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

struct HijackSession {
    // The explicit command line of a session: "command" and "args" required.
    struct LaunchSpec {
        std::string command;
        std::vector<std::string> args;
        std::optional<std::string> cwd;

        static std::expected<LaunchSpec, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
        nlohmann::json encode() const;

        friend bool operator==(const LaunchSpec &, const LaunchSpec &) = default;
    };

    // A command line ready to start in a terminal.
    struct ResumeLaunch {
        std::string command;
        std::vector<std::string> arguments;
        std::string workingDirectory;

        friend bool operator==(const ResumeLaunch &, const ResumeLaunch &) = default;
    };

    std::string runId;
    std::string agentEngine;
    std::string agentBinary;
    std::string resumeToken;
    std::string cwd;
    bool supportsResume = false;
    std::optional<std::string> launchCommand;
    std::vector<std::string> launchArgs;
    std::optional<std::string> mode;
    std::optional<std::string> resumeCommand;

    static std::expected<HijackSession, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    // Writes "launch" only when there is a launch command.
    nlohmann::json encode() const;

    // The engine's own resume arguments for the token (and the directory where
    // the engine takes one); empty without resume support or token.
    std::vector<std::string> defaultResumeArguments() const;
    // Command, arguments and directory to resume the session, the directory
    // falling back to `fallbackDirectory`; absent when the session cannot be
    // resumed or no command or arguments result.
    std::optional<ResumeLaunch> resumeLaunchSpec(std::string_view fallbackDirectory) const;

    friend bool operator==(const HijackSession &, const HijackSession &) = default;
};

} // namespace Quenlark

/*
 * Reads a session from JSON, writes it back, and works out the command line that resumes it.
 * Decoding reads the launch object first, because the binary, the directory and the resume flag
 * can all fall back on it, and the first field that fails ends the decode with its error.
 * resumeLaunchSpec then works on the stored fields alone, preferring the launch's arguments to the
 * ones defaultResumeArguments builds for the engine.
 */
#include "models/HijackSession.h"

#include "foundation/UnicodeText.h"
#include "models/KeyReads.h"
#include "models/QuenlarkAgent.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<HijackSession::LaunchSpec, DecodingError> HijackSession::LaunchSpec::decode(const nlohmann::json &json,
                                                                                          const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    LaunchSpec launch;
    QLK_TRY_ASSIGN(launch.command, c.decodeString("command"));
    std::optional<std::vector<std::string>> args;
    QLK_TRY_ASSIGN(args, decodeStringListIfPresent(c, "args"));
    // The list read reports a missing key and a null alike as absent, so they are told apart here
    // to return the right error. An empty array is a valid list and passes.
    if (!args) {
        if (c.contains("args"))
            return std::unexpected(DecodingError::valueNotFound(c.pathFor("args"), "Array<String>"));
        return std::unexpected(DecodingError::keyNotFound(c.pathFor("args")));
    }
    launch.args = std::move(*args);
    QLK_TRY_ASSIGN(launch.cwd, c.decodeStringIfPresent("cwd"));
    return launch;
}

nlohmann::json HijackSession::LaunchSpec::encode() const {
    nlohmann::json out = {{"command", command}, {"args", args}};
    putIfPresent(out, "cwd", cwd);
    return out;
}

std::expected<HijackSession, DecodingError> HijackSession::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    HijackSession session;

    std::optional<LaunchSpec> launch;
    // A missing or null launch is simply absent, but a malformed one fails the whole session.
    if (!c.isAbsentOrNull("launch"))
        QLK_TRY_ASSIGN(launch, LaunchSpec::decode(*c.find("launch"), c.pathFor("launch")));

    // Reused for one field after another; each read overwrites it, with absent too, so no earlier
    // value carries over.
    std::optional<std::string> text;
    QLK_TRY_ASSIGN(text, c.decodeStringIfPresent("runId"));
    session.runId = text.value_or(std::string());
    // A supplied key wins even with an empty text.
    QLK_TRY_ASSIGN(text, firstText(c, {"agentEngine", "engine"}));
    session.agentEngine = text.value_or(std::string());
    QLK_TRY_ASSIGN(text, c.decodeStringIfPresent("agentBinary"));
    // A supplied binary wins even when empty, then the launch command, then the normalized engine
    // name, which is why agentEngine must be set before this.
    if (text)
        session.agentBinary = std::move(*text);
    else if (launch)
        session.agentBinary = launch->command;
    else
        session.agentBinary = normalizedAgentEngine(session.agentEngine);
    QLK_TRY_ASSIGN(text, firstText(c, {"resumeToken", "resume"}));
    session.resumeToken = text.value_or(std::string());

    // The launch's directory, even an empty one, wins over the top-level key.
    if (launch && launch->cwd) {
        session.cwd = *launch->cwd;
    } else {
        QLK_TRY_ASSIGN(text, c.decodeStringIfPresent("cwd"));
        session.cwd = text.value_or(std::string());
    }
    if (launch) {
        session.launchCommand = launch->command;
        session.launchArgs = launch->args;
    }
    QLK_TRY_ASSIGN(session.mode, c.decodeStringIfPresent("mode"));
    QLK_TRY_ASSIGN(session.resumeCommand, c.decodeStringIfPresent("resumeCommand"));

    std::optional<bool> supportsResume;
    QLK_TRY_ASSIGN(supportsResume, c.decodeBoolIfPresent("supportsResume"));
    // An explicit flag wins over everything. Otherwise mode "conversation" turns resuming off,
    // even with a token, and in the remaining cases a launch or a non-empty token turns it on.
    if (supportsResume)
        session.supportsResume = *supportsResume;
    else if (session.mode == "conversation")
        session.supportsResume = false;
    else
        session.supportsResume = launch.has_value() || !session.resumeToken.empty();

    // Empty texts count as missing here, and the other fields do not help: a reply holding only
    // "cwd" is refused, one holding only a run id is accepted.
    if (session.runId.empty() && session.agentEngine.empty() && !launch && session.resumeToken.empty())
        return std::unexpected(DecodingError::dataCorrupted(c.pathFor("runId"), "Missing hijack session payload"));
    return session;
}

nlohmann::json HijackSession::encode() const {
    nlohmann::json out = {
        {"runId", runId}, {"agentEngine", agentEngine},      {"agentBinary", agentBinary}, {"resumeToken", resumeToken},
        {"cwd", cwd},     {"supportsResume", supportsResume}};
    putIfPresent(out, "mode", mode);
    putIfPresent(out, "resumeCommand", resumeCommand);
    if (launchCommand) {
        // The launch's directory is not kept apart from the session's, so it is rebuilt from cwd.
        // An empty one is left out, and decoding then reaches the same empty value through the
        // top-level key.
        LaunchSpec launch{*launchCommand, launchArgs, std::nullopt};
        if (!cwd.empty())
            launch.cwd = cwd;
        out["launch"] = launch.encode();
    }
    return out;
}

// The engine name is matched exactly as stored. For "codex" with token "t1" and directory "/w" the
// result is resume t1 -C /w; "pi" and "amp" get no directory argument, nor does the default.
std::vector<std::string> HijackSession::defaultResumeArguments() const {
    if (!supportsResume || resumeToken.empty())
        return {};
    const std::string &token = resumeToken;
    const std::string &engine = agentEngine;
    const bool hasDirectory = !cwd.empty();
    if (engine == "codex")
        return hasDirectory ? std::vector<std::string>{"resume", token, "-C", cwd}
                            : std::vector<std::string>{"resume", token};
    if (engine == "pi")
        return {"--session", token};
    if (engine == "kimi")
        return hasDirectory ? std::vector<std::string>{"--session", token, "--work-dir", cwd}
                            : std::vector<std::string>{"--session", token};
    if (engine == "forge")
        return hasDirectory ? std::vector<std::string>{"--conversation-id", token, "-C", cwd}
                            : std::vector<std::string>{"--conversation-id", token};
    if (engine == "amp")
        return {"threads", "continue", token};
    // "claude-code", "claude", "gemini" and every other engine.
    return {"--resume", token};
}

std::optional<HijackSession::ResumeLaunch> HijackSession::resumeLaunchSpec(std::string_view fallbackDirectory) const {
    if (!supportsResume)
        return std::nullopt;
    // A launch command that is present hides agentBinary even when blank; a blank choice falls
    // through to the normalized engine name.
    std::string command(trimmedWhitespaceAndNewlines(launchCommand ? *launchCommand : agentBinary));
    if (command.empty())
        command = normalizedAgentEngine(agentEngine);
    // Launch arguments are used whole, without adding the token. If they are empty the defaults
    // need a token, so a launch with neither gives no command line.
    std::vector<std::string> arguments = launchArgs.empty() ? defaultResumeArguments() : launchArgs;
    if (command.empty() || arguments.empty())
        return std::nullopt;
    // Trimming only decides whether the directory is blank; a directory that is used keeps its
    // original text. The fallback is taken as given, even if empty.
    std::string directory = trimmedWhitespaceAndNewlines(cwd).empty() ? std::string(fallbackDirectory) : cwd;
    return ResumeLaunch{std::move(command), std::move(arguments), std::move(directory)};
}

} // namespace Quenlark

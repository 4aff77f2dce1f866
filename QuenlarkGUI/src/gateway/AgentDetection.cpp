#include "gateway/AgentDetection.h"

#include "foundation/GatewayJson.h"
#include "process/LoginShellEnvironment.h"
#include "process/WorkspacePaths.h"

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Quenlark {

namespace {

struct AgentTool {
    const char *id;
    const char *name;
    const char *command;
    const char *markerDirectory; // inside the home directory, or nullptr
    const char *apiKeyVariable;  // or nullptr
    std::vector<const char *> roles;
};

const std::array<AgentTool, 7> &agentTable() {
    static const std::array<AgentTool, 7> table = {{
        {"claude-code", "Claude Code", "claude", ".claude", "ANTHROPIC_API_KEY", {"coding", "review", "spec"}},
        {"codex", "Codex", "codex", ".codex", "OPENAI_API_KEY", {"coding", "implement"}},
        {"opencode", "OpenCode", "opencode", nullptr, nullptr, {"coding", "chat"}},
        {"gemini", "Gemini", "gemini", ".gemini", "GEMINI_API_KEY", {"coding", "research"}},
        {"kimi", "Kimi", "kimi", nullptr, "KIMI_API_KEY", {"research", "plan"}},
        {"amp", "Amp", "amp", ".amp", nullptr, {"coding", "validate"}},
        {"forge", "Forge", "forge", nullptr, "FORGE_API_KEY", {"coding"}},
    }};
    return table;
}

std::string variable(const Environment &environment, const char *name) {
    const auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
}

} // namespace

std::string detectLocalAgents(const Environment &environment) {
    std::vector<std::string> searchPath;
    {
        const std::string path = variable(environment, "PATH");
        std::size_t start = 0;
        while (start <= path.size()) {
            const auto colon = path.find(':', start);
            const auto end = colon == std::string::npos ? path.size() : colon;
            if (end > start)
                searchPath.push_back(path.substr(start, end - start));
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    const std::string home = variable(environment, "HOME");

    nlohmann::json agents = nlohmann::json::array();
    for (const auto &tool : agentTable()) {
        std::string binaryPath;
        for (const auto &directory : searchPath) {
            const std::string candidate = joinPathComponents(directory, tool.command);
            struct stat info {};
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                binaryPath = candidate;
                break;
            }
        }
        struct stat marker {};
        const bool hasAuth = !home.empty() && tool.markerDirectory &&
                             ::lstat(joinPathComponents(home, tool.markerDirectory).c_str(), &marker) == 0;
        const bool hasAPIKey = tool.apiKeyVariable && !variable(environment, tool.apiKeyVariable).empty();
        const bool usable = !binaryPath.empty();
        const char *status = !usable     ? "unavailable"
                             : hasAuth   ? "likely-subscription"
                             : hasAPIKey ? "api-key"
                                         : "binary-only";
        nlohmann::json roles = nlohmann::json::array();
        for (const char *role : tool.roles)
            roles.push_back(role);
        agents.push_back({{"id", tool.id},
                          {"name", tool.name},
                          {"command", tool.command},
                          {"binaryPath", binaryPath},
                          {"status", status},
                          {"hasAuth", hasAuth},
                          {"hasAPIKey", hasAPIKey},
                          {"usable", usable},
                          {"roles", roles},
                          {"version", nullptr},
                          {"authExpired", nullptr}});
    }
    return writeJson(nlohmann::json{{"agents", agents}});
}

std::string detectLocalAgents() {
    return detectLocalAgents(childProcessEnvironment(std::nullopt, processEnvironment()));
}

} // namespace Quenlark

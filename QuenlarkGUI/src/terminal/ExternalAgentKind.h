#pragma once
// ExternalAgentKind: the agent command-line tools a terminal tab can run
// (claude, codex, gemini, kimi): recognising one from a command line, where
// it writes its session files, the session id in such a file's name, and the
// command that resumes a session. Pure apart from reading HOME; any thread.

#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

enum class ExternalAgentKind { claude, codex, gemini, kimi };

namespace ExternalAgent {

const std::vector<ExternalAgentKind> &allKinds();
std::string rawValue(ExternalAgentKind kind);
std::optional<ExternalAgentKind> fromRawValue(const std::string &text);

// The kind whose name is the program word's base name ("env" and its
// options and assignments skipped); none for any other program.
std::optional<ExternalAgentKind> detect(const std::string &command);

// The directory of the kind's session files for a working directory; none
// for tools without session files.
std::optional<std::string> sessionDirectory(ExternalAgentKind kind, const std::string &workingDirectory);
// "/Users/ana/app/" gives "-Users-ana-app".
std::string claudeProjectDirectoryName(const std::string &workingDirectory);

std::optional<std::string> sessionIdFromFileName(ExternalAgentKind kind, const std::string &fileName);

// The launch command rewritten to resume the session; the command exactly as
// given when it cannot be. Words that need quotes for a POSIX shell are quoted.
std::string resumeCommand(ExternalAgentKind kind, const std::string &sessionId, const std::string &command);

// The words of a command line: quotes group and are removed, no escapes.
std::vector<std::string> splitCommandWords(const std::string &command);
bool isUUIDShaped(const std::string &text);
// The text without its last n characters (empty when n reaches its length).
std::string clippedPrefix(const std::string &text, std::size_t n);

} // namespace ExternalAgent

} // namespace Quenlark

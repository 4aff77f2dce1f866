#include "terminal/ExternalAgentKind.h"

#include "terminal/TerminalCommandLine.h"

#include "foundation/UnicodeText.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace Quenlark::ExternalAgent {

namespace {

std::string homeDirectory() {
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::string baseName(const std::string &word) {
    const auto slash = word.rfind('/');
    return slash == std::string::npos ? word : word.substr(slash + 1);
}

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The index of the program word, skipping "env" and its options and assignments.
std::optional<std::size_t> programWordIndex(const std::vector<std::string> &words) {
    if (words.empty())
        return std::nullopt;
    if (baseName(words.front()) != "env")
        return 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string &word = words[i];
        const auto equals = word.find('=');
        if (word.starts_with('-') || (equals != std::string::npos && equals != 0))
            continue;
        return i;
    }
    return std::nullopt;
}

std::string joinWords(const std::vector<std::string> &words) {
    std::string out;
    for (const std::string &word : words) {
        if (!out.empty())
            out += ' ';
        out += shellWord(word);
    }
    return out;
}

} // namespace

const std::vector<ExternalAgentKind> &allKinds() {
    static const std::vector<ExternalAgentKind> kinds = {ExternalAgentKind::claude, ExternalAgentKind::codex,
                                                         ExternalAgentKind::gemini, ExternalAgentKind::kimi};
    return kinds;
}

std::string rawValue(ExternalAgentKind kind) {
    switch (kind) {
    case ExternalAgentKind::claude: return "claude";
    case ExternalAgentKind::codex: return "codex";
    case ExternalAgentKind::gemini: return "gemini";
    case ExternalAgentKind::kimi: return "kimi";
    }
    return {};
}

std::optional<ExternalAgentKind> fromRawValue(const std::string &text) {
    for (const ExternalAgentKind kind : allKinds())
        if (rawValue(kind) == text)
            return kind;
    return std::nullopt;
}

std::vector<std::string> splitCommandWords(const std::string &command) {
    std::vector<std::string> words;
    std::string current;
    char quote = 0;
    for (const char c : command) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                current += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (isWhitespace(c)) {
            if (!current.empty())
                words.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        words.push_back(std::move(current));
    return words;
}

std::optional<ExternalAgentKind> detect(const std::string &command) {
    const std::string trimmed(trimmedWhitespaceAndNewlines(command));
    if (trimmed.empty())
        return std::nullopt;
    const std::vector<std::string> words = splitCommandWords(trimmed);
    const auto program = programWordIndex(words);
    if (!program)
        return std::nullopt;
    return fromRawValue(baseName(words[*program]));
}

std::string claudeProjectDirectoryName(const std::string &workingDirectory) {
    std::string text(trimmedWhitespaceAndNewlines(workingDirectory));
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    for (char &c : text)
        if (c == '/')
            c = '-';
    return text;
}

std::optional<std::string> sessionDirectory(ExternalAgentKind kind, const std::string &workingDirectory) {
    switch (kind) {
    case ExternalAgentKind::codex: return homeDirectory() + "/.codex/sessions";
    case ExternalAgentKind::claude: {
        const std::string projects = homeDirectory() + "/.claude/projects";
        const std::string name = claudeProjectDirectoryName(workingDirectory);
        return name.empty() ? projects : projects + "/" + name;
    }
    case ExternalAgentKind::gemini:
    case ExternalAgentKind::kimi: return std::nullopt;
    }
    return std::nullopt;
}

bool isUUIDShaped(const std::string &text) {
    static constexpr std::size_t lengths[] = {8, 4, 4, 4, 12};
    std::size_t piece = 0, length = 0;
    for (const char c : text) {
        if (c == '-') {
            if (piece >= 4 || length != lengths[piece])
                return false;
            ++piece;
            length = 0;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        ++length;
    }
    return piece == 4 && length == lengths[4];
}

std::string clippedPrefix(const std::string &text, std::size_t n) {
    return n >= text.size() ? std::string() : text.substr(0, text.size() - n);
}

std::optional<std::string> sessionIdFromFileName(ExternalAgentKind kind, const std::string &fileName) {
    if (kind == ExternalAgentKind::gemini || kind == ExternalAgentKind::kimi || !fileName.ends_with(".jsonl"))
        return std::nullopt;
    const std::string base = clippedPrefix(fileName, 6);
    if (kind == ExternalAgentKind::claude) {
        if (base.find('/') == std::string::npos && isUUIDShaped(base))
            return base;
        return std::nullopt;
    }
    if (!base.starts_with("rollout-"))
        return std::nullopt;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t dash; (dash = base.find('-', start)) != std::string::npos; start = dash + 1)
        if (dash > start)
            pieces.push_back(base.substr(start, dash - start));
    if (start < base.size())
        pieces.push_back(base.substr(start));
    if (pieces.size() < 5)
        return std::nullopt;
    std::string id;
    for (std::size_t i = pieces.size() - 5; i < pieces.size(); ++i)
        id += (id.empty() ? "" : "-") + pieces[i];
    return isUUIDShaped(id) ? std::optional(id) : std::nullopt;
}

std::string resumeCommand(ExternalAgentKind kind, const std::string &sessionId, const std::string &command) {
    if (kind == ExternalAgentKind::gemini || kind == ExternalAgentKind::kimi)
        return command;
    const std::string id(trimmedWhitespaceAndNewlines(sessionId));
    const std::string trimmed(trimmedWhitespaceAndNewlines(command));
    if (id.empty() || trimmed.empty())
        return command;
    const std::vector<std::string> words = splitCommandWords(trimmed);
    const auto program = programWordIndex(words);
    if (!program)
        return command;
    std::vector<std::string> out(words.begin(), words.begin() + std::ptrdiff_t(*program) + 1);
    std::vector<std::string> rest;
    for (std::size_t i = *program + 1; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (kind == ExternalAgentKind::claude) {
            if (word == "--resume") {
                ++i; // and its value
                continue;
            }
            if (word.starts_with("--resume="))
                continue;
        } else if (word == "resume") {
            if (i + 1 < words.size() && !words[i + 1].starts_with('-'))
                ++i;
            continue;
        }
        rest.push_back(word);
    }
    if (kind == ExternalAgentKind::claude) {
        out.insert(out.end(), rest.begin(), rest.end());
        out.push_back("--resume");
        out.push_back(id);
    } else {
        out.push_back("resume");
        out.push_back(id);
        out.insert(out.end(), rest.begin(), rest.end());
    }
    return joinWords(out);
}

} // namespace Quenlark::ExternalAgent

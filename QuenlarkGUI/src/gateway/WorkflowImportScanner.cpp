/*
 * Finds the component and prompt imports in a workflow's source text and returns them as JSON.
 * scanWorkflowImports takes one trimmed line at a time, cuts out the quoted specifier, drops its
 * suffix and classifies what is left by path. Only a classified line goes on to the naming
 * helpers, which try the imported names first and fall back to the file name. No state outlives a
 * call, and entries keep the order of the source.
 */
#include "gateway/WorkflowImportScanner.h"

#include "foundation/GatewayJson.h"
#include "foundation/UnicodeText.h"
#include "process/WorkspacePaths.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

namespace Quenlark {

namespace {

// Splits at every line-break character: LF, CR, VT, FF, NEL, LS and PS.
std::vector<std::string_view> splitLines(std::string_view text) {
    // The pieces are views into the text, so the text must outlive them. CR LF counts as two
    // breaks and leaves an empty line between them, which the scan skips.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t breakLength = 0;
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
            breakLength = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            breakLength = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            breakLength = 3;
        if (breakLength) {
            lines.push_back(text.substr(start, i - start));
            i += breakLength;
            start = i;
        } else {
            ++i;
        }
    }
    // The rest after the last break is added even when empty, so the result has at least one line.
    lines.push_back(text.substr(start));
    return lines;
}

// Keeps empty pieces, so "a,,b" split at "," gives three. The separator must not be empty, or
// start would never advance.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

struct Entry {
    std::string name;
    std::string path;
    bool operator==(const Entry &) const = default;
};

nlohmann::json entriesJson(const std::vector<Entry> &entries) {
    // Starting from an explicit array makes an empty list come out as [] rather than null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto &entry : entries)
        list.push_back({{"name", entry.name}, {"path", entry.path}});
    return list;
}

// Two entries are the same only when both name and path match: one name imported from two files
// stays listed twice.
void appendUnique(std::vector<Entry> &entries, Entry entry) {
    for (const auto &existing : entries) {
        if (existing == entry)
            return;
    }
    entries.push_back(std::move(entry));
}

} // namespace

// The text must open with a quote once trimmed, and whatever follows the matching closing quote is
// ignored: "./Card.tsx"; gives ./Card.tsx. A specifier that is computed or unclosed on this line
// gives nothing.
std::optional<std::string> quotedSpecifier(std::string_view text) {
    const std::string specifierText = trimmed(text);
    if (specifierText.empty())
        return std::nullopt;
    const char quote = specifierText.front();
    if (quote != '"' && quote != '\'' && quote != '`')
        return std::nullopt;
    const auto close = specifierText.find(quote, 1);
    if (close == std::string::npos)
        return std::nullopt;
    return specifierText.substr(1, close - 1);
}

// Has to run before the path is classified, because the extension tests look at the end:
// ./review.mdx?raw becomes ./review.mdx.
std::string stripSpecifierSuffix(std::string_view specifier) {
    const auto cut = specifier.find_first_of("?#");
    return std::string(cut == std::string_view::npos ? specifier : specifier.substr(0, cut));
}

// Prompt is tested first and wins when both fit: ./components/PromptCard.tsx is a prompt in spite
// of its directory and extension.
std::optional<std::string> classifyImportPath(std::string_view specifier) {
    const std::string lower = lowercased(specifier);
    if (lower.find("prompt") != std::string::npos || lower.ends_with(".md") || lower.ends_with(".mdx"))
        return std::string("prompt");
    if (lower.find("component") != std::string::npos || lower.ends_with(".tsx") || lower.ends_with(".jsx"))
        return std::string("component");
    return std::nullopt;
}

std::optional<std::string> identifierPrefix(std::string_view text) {
    // Works on whole code points, since a letter outside the basic plane takes two UTF-16 units
    // and neither half would pass as a letter.
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString collected;
    const auto codePoints = string.toUcs4();
    bool started = false;
    for (char32_t codePoint : codePoints) {
        const bool identifier = QChar::isLetterOrNumber(codePoint) || codePoint == U'_' || codePoint == U'$';
        if (identifier) {
            started = true;
            collected.append(QString::fromUcs4(&codePoint, 1));
        } else if (started) {
            break;
        }
    }
    if (collected.isEmpty())
        return std::nullopt;
    return collected.toStdString();
}

std::vector<std::string> namedImportNames(std::string_view line) {
    std::vector<std::string> names;
    // Only the part before " from " is searched, so braces later in the line are not taken for an
    // import list.
    const auto from = line.find(" from ");
    const std::string_view head = from == std::string_view::npos ? line : line.substr(0, from);
    const auto open = head.find('{');
    if (open == std::string_view::npos)
        return names;
    const auto close = head.find('}', open + 1);
    if (close == std::string_view::npos)
        return names;
    for (auto piece : split(head.substr(open + 1, close - open - 1), ",")) {
        if (piece.empty())
            continue;
        // The local name is the last part: "{ Card, Panel as Side }" gives Card and Side. A blank
        // piece, as after a trailing comma, yields no identifier and is dropped.
        const auto parts = split(piece, " as ");
        if (auto name = identifierPrefix(parts.back()))
            names.push_back(*name);
    }
    return names;
}

std::optional<std::string> defaultImportName(std::string_view line) {
    constexpr std::string_view importWord = "import ";
    if (!line.starts_with(importWord))
        return std::nullopt;
    const auto from = line.find(" from ");
    // In "import from ..." both words share one space, so " from " is found at 6, before the end
    // of "import " at 7. The length computed below would then wrap around.
    if (from == std::string_view::npos || from < importWord.size())
        return std::nullopt;
    std::string clause = trimmed(line.substr(importWord.size(), from - importWord.size()));
    if (clause.starts_with("type "))
        clause = trimmed(std::string_view(clause).substr(5));
    if (clause.empty() || clause.front() == '{' || clause.front() == '*')
        return std::nullopt;
    const auto comma = clause.find(',');
    // Without a comma the count is npos and the whole clause is used; "Card, { Side }" is cut to
    // Card.
    return identifierPrefix(std::string_view(clause).substr(0, comma));
}

std::string fallbackImportName(std::string_view specifier) {
    std::string name = deletingPathExtension(lastPathComponent(specifier));
    if (name.empty() || name == "/")
        return "import";
    return name;
}

std::string scanWorkflowImports(std::string_view source) {
    std::vector<Entry> components;
    std::vector<Entry> prompts;
    for (auto rawLine : splitLines(source)) {
        const std::string line = trimmed(rawLine);
        if (line.empty() || line.starts_with("//"))
            continue;
        std::string_view specifierText;
        // The dynamic form is tried first, so it wins on a line that also contains " from ". The
        // offsets 7, 6 and 5 are the lengths of the matched texts. An import that only names a
        // file, with neither form, is passed over.
        if (const auto at = line.find("import("); at != std::string::npos)
            specifierText = std::string_view(line).substr(at + 7);
        else if (const auto from = line.find(" from "); from != std::string::npos)
            specifierText = std::string_view(line).substr(from + 6);
        else if (line.starts_with("from "))
            specifierText = std::string_view(line).substr(5);
        else
            continue;
        const auto specifier = quotedSpecifier(specifierText);
        if (!specifier)
            continue;
        const std::string path = stripSpecifierSuffix(*specifier);
        const auto kind = classifyImportPath(path);
        if (!kind)
            continue;
        if (*kind == "component") {
            // When an import list spans several lines, only its last one, such as } from
            // "./components/Card.tsx", gets here. It holds no opening brace, so the entry is named
            // Card after the file.
            const auto names = namedImportNames(line);
            if (!names.empty()) {
                for (const auto &name : names)
                    appendUnique(components, {name, path});
            } else {
                components.push_back({defaultImportName(line).value_or(fallbackImportName(path)), path});
            }
        } else {
            // Named imports are not looked up for prompts: a line with only a brace list gets one
            // entry, named after the file.
            appendUnique(prompts, {defaultImportName(line).value_or(fallbackImportName(path)), path});
        }
    }
    return writeJson(nlohmann::json{{"components", entriesJson(components)}, {"prompts", entriesJson(prompts)}});
}

} // namespace Quenlark

/*
 * Works out which inputs a prompt text expects, from its front matter and its body.
 * discoverPromptInputs unifies line ends, splits off the front matter and feeds one InputCollector
 * in a fixed order: declared inputs, then {props.name} references, then attributes of component
 * tags. The collector keeps names in first-seen order and lets the earlier source win, so the
 * order of those steps decides the result. mergePromptInputs joins two finished lists under the
 * same rule. The compiled patterns are the only state shared between calls.
 */
#include "gateway/PromptInputDiscovery.h"

#include "foundation/GatewayJson.h"
#include "foundation/UnicodeText.h"

#include <QRegularExpression>
#include <QString>

#include <array>
#include <map>

namespace Quenlark {

namespace {

// The patterns, compiled once on first use (thread-safe static init).
struct Patterns {
    // Captures the name after "props.": "{ props.user.name }" gives "user.name". The Unicode
    // option widens \s to spaces beyond ASCII.
    QRegularExpression propsReference{QStringLiteral(R"(\{\s*props\.([A-Za-z_][A-Za-z0-9_.-]*)\s*\})"),
                                      QRegularExpression::UseUnicodePropertiesOption};
    // A letter or underscore must come first; digits, dots and hyphens may follow. "user.name" and
    // "a-b" pass, "1a" does not.
    QRegularExpression identifier{QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_.-]*$)")};
    // The capital letter picks out components, so a plain element such as <div> is passed over.
    // [^>]* also crosses line breaks, which lets a tag span several lines.
    QRegularExpression componentTag{QStringLiteral(R"(<[A-Z][A-Za-z0-9_.:-]*\b[^>]*>)"),
                                    QRegularExpression::DotMatchesEverythingOption |
                                        QRegularExpression::UseUnicodePropertiesOption};
    // The input is named by the right-hand side: title={props.heading} captures "heading".
    QRegularExpression propsAttribute{
        QStringLiteral(R"([A-Za-z_][A-Za-z0-9_.-]*\s*=\s*\{\s*props\.([A-Za-z_][A-Za-z0-9_.-]*)\s*\})"),
        QRegularExpression::UseUnicodePropertiesOption};
    // Captures both sides so that the caller can compare them.
    QRegularExpression identifierAttribute{
        QStringLiteral(R"(([A-Za-z_][A-Za-z0-9_.-]*)\s*=\s*\{\s*([A-Za-z_][A-Za-z0-9_.-]*)\s*\})"),
        QRegularExpression::UseUnicodePropertiesOption};
};

const Patterns &patterns() {
    static const Patterns instance;
    return instance;
}

// Looked up with lower-cased keys, so entries in this list and the next must be lower case.
constexpr std::array<std::string_view, 6> inputContainerKeys = {"inputs", "props",     "parameters",
                                                                "params", "variables", "args"};
// Top-level keys that describe the prompt; parseFrontMatterInputs does not turn them into inputs.
constexpr std::array<std::string_view, 9> frontMatterMetadataKeys = {
    "title", "description", "tags", "date", "updated", "slug", "layout", "author", "summary"};

template <std::size_t N> bool contains(const std::array<std::string_view, N> &keys, std::string_view key) {
    for (auto candidate : keys) {
        if (candidate == key)
            return true;
    }
    return false;
}

// Returns at least one part, even for empty text, so splitFrontMatter can take front() without a
// test. "a,,b" gives three parts, the middle one empty.
std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Turns a blank text into nothing, so that a later source can still fill the gap in
// InputCollector::add.
std::optional<std::string> trimmedOrNone(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    std::string value = trimmed(*text);
    if (value.empty())
        return std::nullopt;
    return value;
}

// The adding rule: an earlier source always wins; a later one fills gaps.
class InputCollector {
public:
    void add(const std::string &name, const std::optional<std::string> &type,
             const std::optional<std::string> &defaultValue) {
        auto it = m_entries.find(name);
        if (it == m_entries.end()) {
            m_order.push_back(name);
            m_entries.emplace(name, PromptInput{name, type, defaultValue});
            return;
        }
        // An input first added as "string" with no default, then added again as "number" with
        // default "5", ends as "string" with default "5". An empty default text counts as set.
        if (!it->second.type)
            it->second.type = type;
        if (!it->second.defaultValue)
            it->second.defaultValue = defaultValue;
    }
    // upsertPromptInput: checks the name and trims type and default first.
    void upsert(const std::string &name, const std::optional<std::string> &type,
                const std::optional<std::string> &defaultValue) {
        if (!isPromptInputIdentifier(name))
            return;
        // A blank type becomes nothing, but a blank default stays as an empty string and so blocks
        // later defaults.
        add(name, trimmedOrNone(type), defaultValue ? std::optional(trimmed(*defaultValue)) : std::nullopt);
    }
    // The pointer allows an entry to be changed in place, past the gap-filling rule. It stays
    // valid across later adds because std::map does not move its nodes.
    PromptInput *find(const std::string &name) {
        auto it = m_entries.find(name);
        return it == m_entries.end() ? nullptr : &it->second;
    }
    std::vector<PromptInput> result() const {
        std::vector<PromptInput> list;
        for (const auto &name : m_order)
            list.push_back(m_entries.at(name));
        return list;
    }

private:
    // Keeps the first-seen order, which the map loses by sorting on name. add puts each new name
    // into both, so the at() call in result() finds every name.
    std::vector<std::string> m_order;
    std::map<std::string, PromptInput> m_entries;
};

// A tab counts as one column, like a space; the parser only compares widths with each other and
// with 0.
int leadingIndentWidth(std::string_view line) {
    int width = 0;
    for (char c : line) {
        if (c != ' ' && c != '\t')
            break;
        ++width;
    }
    return width;
}

// Expects a trimmed line: "- name: user" gives "name: user". A lone dash gives nothing.
std::optional<std::string> listItemText(std::string_view trimmedLine) {
    if (!trimmedLine.starts_with('-'))
        return std::nullopt;
    std::string rest = trimmed(trimmedLine.substr(1));
    if (rest.empty())
        return std::nullopt;
    return rest;
}

// Splits at the first colon, so "time: 10:30" gives "time" and "10:30". An empty value is returned
// as empty text, while an empty key gives nothing.
std::optional<std::pair<std::string, std::string>> splitKeyValue(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string key = trimmed(text.substr(0, colon));
    if (key.empty())
        return std::nullopt;
    return std::pair{std::move(key), trimmed(text.substr(colon + 1))};
}

// Quotes come off before the check, so a quoted name is accepted.
std::optional<std::string> identifierScalar(std::string_view text) {
    auto scalar = frontMatterScalar(text);
    if (!scalar)
        return std::nullopt;
    std::string name = trimmed(*scalar);
    if (name.empty() || !isPromptInputIdentifier(name))
        return std::nullopt;
    return name;
}

// "[a, b: 5]" gives a without a default and b with default "5", both of type "string". The
// brackets are optional, and a piece without a valid name is dropped while the rest are kept.
void parseInlineInputList(std::string_view value, InputCollector &collector) {
    std::string text = trimmed(value);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    for (const auto &piece : splitAt(text, ',')) {
        if (piece.empty())
            continue;
        const auto colon = piece.find(':');
        if (colon != std::string::npos && !trimmed(std::string_view(piece).substr(0, colon)).empty()) {
            const auto nameScalar = frontMatterScalar(std::string_view(piece).substr(0, colon));
            const std::string name = nameScalar ? trimmed(*nameScalar) : std::string();
            if (name.empty() || !isPromptInputIdentifier(name))
                continue;
            const auto defaultScalar = frontMatterScalar(std::string_view(piece).substr(colon + 1));
            collector.upsert(name, "string", defaultScalar ? std::optional(trimmed(*defaultScalar)) : std::nullopt);
        } else {
            const auto nameScalar = frontMatterScalar(piece);
            const std::string name = nameScalar ? trimmed(*nameScalar) : std::string();
            if (name.empty() || !isPromptInputIdentifier(name))
                continue;
            collector.upsert(name, "string", std::nullopt);
        }
    }
}

// Attributes are searched only within a matched tag, so x={x} elsewhere in the body is not picked
// up.
std::vector<PromptInput> discoverComponentPropInputs(const QString &body) {
    InputCollector collector;
    auto tags = patterns().componentTag.globalMatch(body);
    while (tags.hasNext()) {
        const QString tag = tags.next().captured(0);
        auto props = patterns().propsAttribute.globalMatch(tag);
        while (props.hasNext()) {
            const std::string name = props.next().captured(1).toStdString();
            if (isPromptInputIdentifier(name))
                collector.add(name, "string", std::nullopt);
        }
        auto identifiers = patterns().identifierAttribute.globalMatch(tag);
        while (identifiers.hasNext()) {
            const auto match = identifiers.next();
            // Only the name={name} form counts. title={props.title} matches this pattern as well,
            // but its right side is "props.title", so it is dropped here; the loop above has
            // already taken it.
            if (match.captured(1) != match.captured(2))
                continue;
            const std::string name = match.captured(1).toStdString();
            if (isPromptInputIdentifier(name))
                collector.add(name, "string", std::nullopt);
        }
    }
    return collector.result();
}

} // namespace

bool isPromptInputIdentifier(std::string_view name) {
    return patterns().identifier.match(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))).hasMatch();
}

// The first line must be "---" after an optional byte order mark, and a later "---" or "..." must
// close the block. "---\na: 1\n---\nHi" gives front matter "a: 1" and body "Hi". With no closing
// line the whole text is body, opening line included.
FrontMatterSplit splitFrontMatter(std::string_view text) {
    const auto lines = splitAt(text, '\n');
    std::string_view first = lines.front();
    if (first.starts_with("\xEF\xBB\xBF"))
        first.remove_prefix(3);
    if (trimmed(first) != "---")
        return {std::nullopt, std::string(text)};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line != "---" && line != "...")
            continue;
        std::string frontMatter;
        for (std::size_t k = 1; k < i; ++k) {
            if (k > 1)
                frontMatter += '\n';
            frontMatter += lines[k];
        }
        std::string body;
        for (std::size_t k = i + 1; k < lines.size(); ++k) {
            if (k > i + 1)
                body += '\n';
            body += lines[k];
        }
        return {std::move(frontMatter), std::move(body)};
    }
    return {std::nullopt, std::string(text)};
}

std::string stripYAMLComment(std::string_view line) {
    bool inSingle = false;
    bool inDouble = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Skipping the character after a backslash keeps an escaped quote from ending the string.
        // This applies in double quotes only, since single-quoted YAML has no backslash escapes.
        if (inDouble && c == '\\') {
            ++i;
            continue;
        }
        // Each kind of quote is plain text inside the other. A doubled quote in a single-quoted
        // text toggles twice, so the text stays quoted.
        if (c == '\'' && !inDouble)
            inSingle = !inSingle;
        else if (c == '"' && !inSingle)
            inDouble = !inDouble;
        else if (c == '#' && !inSingle && !inDouble) {
            std::size_t end = i;
            while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
                --end;
            return std::string(line.substr(0, end));
        }
    }
    return std::string(line);
}

// Empty text, null and ~ give nothing, but a pair of quotes with nothing between gives an empty
// string. That difference separates no default from an empty one.
std::optional<std::string> frontMatterScalar(std::string_view text) {
    std::string value = trimmed(stripYAMLComment(text));
    if (value.empty())
        return std::nullopt;
    const std::string lower = lowercased(value);
    if (lower == "null" || lower == "~")
        return std::nullopt;
    // The size test keeps a lone quote from matching as both ends, which would make size() - 2
    // wrap round.
    if (value.size() > 1 &&
        ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
        return value.substr(1, value.size() - 2);
    return value;
}

std::vector<PromptInput> parseFrontMatterInputs(std::string_view frontMatter) {
    InputCollector collector;
    // The state carried from line to line: openBlock is set inside a container such as "inputs:",
    // topLevelInputMode under a top-level key that is an input itself. currentInput is the input
    // that property lines apply to, and itemIndent is the indent of the line that named it.
    std::optional<std::string> openBlock;
    bool topLevelInputMode = false;
    std::optional<std::string> currentInput;
    int itemIndent = -1;

    auto closeState = [&] {
        openBlock.reset();
        topLevelInputMode = false;
        currentInput.reset();
        itemIndent = -1;
    };
    // A property line ("type", "default", ...) of the current input.
    auto propertyLine = [&](const std::string &lowerKey, const std::string &value) {
        if (!currentInput)
            return;
        if (lowerKey == "type") {
            // Overwrites the type, because the input was already added as "string" and the
            // gap-filling rule would keep that.
            if (auto *entry = collector.find(*currentInput))
                entry->type = frontMatterScalar(value).value_or("string");
        } else if (lowerKey == "default" || lowerKey == "defaultvalue" || lowerKey == "value") {
            // Goes through upsert, so a default that is already set stays and the first of several
            // wins.
            collector.upsert(*currentInput, std::nullopt, frontMatterScalar(value));
        }
    };
    auto nameLine = [&](const std::string &value, int indent) {
        if (auto name = identifierScalar(value)) {
            collector.upsert(*name, "string", std::nullopt);
            currentInput = name;
        } else {
            // Without this, property lines under an unusable name would be credited to the input
            // before it.
            currentInput.reset();
        }
        itemIndent = indent;
    };

    for (const auto &rawLine : splitAt(frontMatter, '\n')) {
        const std::string withoutComment = stripYAMLComment(rawLine);
        const int indent = leadingIndentWidth(withoutComment);
        const std::string line = trimmed(withoutComment);
        if (line.empty())
            continue;

        if (auto item = listItemText(line)) {
            // List items outside a container, such as those under "tags:", name no inputs.
            if (!openBlock)
                continue;
            // Both "- name: user" and "- user" start an input. Another pair such as "- type: text"
            // is no valid name, so it clears the current input.
            if (auto keyValue = splitKeyValue(*item); keyValue && lowercased(keyValue->first) == "name") {
                nameLine(keyValue->second, indent);
            } else if (auto name = identifierScalar(*item)) {
                collector.upsert(*name, "string", std::nullopt);
                currentInput = name;
                itemIndent = indent;
            } else {
                currentInput.reset();
                itemIndent = -1;
            }
            continue;
        }

        auto keyValue = splitKeyValue(line);
        if (!keyValue)
            continue;
        const auto &[key, value] = *keyValue;
        const std::string lowerKey = lowercased(key);
        if (indent == 0) {
            if (contains(inputContainerKeys, lowerKey)) {
                // Inline values are collected first, then the block is opened in either case, so
                // nested lines can still follow.
                if (!value.empty())
                    parseInlineInputList(value, collector);
                closeState();
                openBlock = lowerKey;
            } else if (contains(frontMatterMetadataKeys, lowerKey)) {
                closeState();
            } else if (auto name = identifierScalar(key)) {
                // "topic: cats" makes an input with default "cats". After a bare "topic:",
                // indented type and default lines below it fill in the details.
                collector.upsert(*name, "string", frontMatterScalar(value));
                openBlock.reset();
                topLevelInputMode = true;
                currentInput = name;
                itemIndent = 0;
            } else {
                closeState();
            }
            continue;
        }
        if (openBlock) {
            // The order of the tests matters: a "name" key starts an input at whatever depth, a
            // deeper line is a property, and other keys start a new input. Under "inputs:", the
            // lines "  user:", "    type: number" and "  age: 5" give user of type "number" and
            // age with default "5".
            if (lowerKey == "name") {
                nameLine(value, indent);
            } else if (currentInput && indent > itemIndent) {
                propertyLine(lowerKey, value);
            } else if (auto name = identifierScalar(key)) {
                collector.upsert(*name, "string", frontMatterScalar(value));
                currentInput = name;
                itemIndent = indent;
            }
            continue;
        }
        if (topLevelInputMode)
            propertyLine(lowerKey, value);
    }
    return collector.result();
}

std::vector<PromptInput> discoverPromptInputs(std::string_view source) {
    std::string text;
    text.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        // CRLF and a lone CR each become one LF, because the later steps split lines at LF only.
        if (source[i] == '\r') {
            text += '\n';
            if (i + 1 < source.size() && source[i + 1] == '\n')
                ++i;
        } else {
            text += source[i];
        }
    }
    const FrontMatterSplit split = splitFrontMatter(text);
    InputCollector collector;
    auto addTrimmed = [&](const PromptInput &input) {
        if (!isPromptInputIdentifier(input.name))
            return;
        collector.add(input.name, trimmedOrNone(input.type.value_or("string")),
                      input.defaultValue ? std::optional(trimmed(*input.defaultValue)) : std::nullopt);
    };
    if (split.frontMatter) {
        // Front matter goes first so that its declared types and defaults win. The body scans
        // below bring only a name and the type "string", so they can add undeclared inputs but not
        // change declared ones.
        for (const auto &input : parseFrontMatterInputs(*split.frontMatter))
            addTrimmed(input);
    }
    const QString body = QString::fromStdString(split.body);
    // Scans the whole body, component tags included. A name that the tag scan finds again keeps
    // the place it got here.
    auto references = patterns().propsReference.globalMatch(body);
    while (references.hasNext()) {
        const std::string name = references.next().captured(1).toStdString();
        if (isPromptInputIdentifier(name))
            collector.add(name, "string", std::nullopt);
    }
    for (const auto &input : discoverComponentPropInputs(body))
        addTrimmed(input);
    return collector.result();
}

// Inputs of `first` come first and win; `second` fills missing types and defaults and appends new
// names. Names that fail the identifier check are dropped from both.
std::vector<PromptInput> mergePromptInputs(const std::vector<PromptInput> &first,
                                           const std::vector<PromptInput> &second) {
    InputCollector collector;
    for (const auto *list : {&first, &second}) {
        for (const auto &input : *list)
            collector.upsert(input.name, input.type, input.defaultValue);
    }
    return collector.result();
}

} // namespace Quenlark

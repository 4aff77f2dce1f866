/*
 * Picks the editor's language by comparing a short lower-cased word with fixed lists. Both lookups
 * reduce their input to that word, one from the file name's last extension and the other from a
 * fence's info word, and both end in plainText when nothing matches. The two predicates then tell
 * callers whether the result goes to the script scanner and whether that scanner should look for
 * JSX tags.
 */
#include "editor/SourceCodeLanguage.h"

#include <string>

namespace Quenlark {

namespace {

// Changes only A to Z and leaves other bytes alone, so the result does not depend on the locale
// and UTF-8 sequences stay intact.
std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

} // namespace

SourceCodeLanguage sourceCodeLanguageFromPath(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string_view::npos || dot == 0)
        return SourceCodeLanguage::plainText;
    // Only the part after the last dot counts: "src/App.test.TSX" gives "tsx". A name that ends in
    // a dot gives an empty word, which matches nothing below.
    const std::string extension = asciiLower(name.substr(dot + 1));
    if (extension == "tsx")
        return SourceCodeLanguage::typeScriptReact;
    if (extension == "ts" || extension == "mts" || extension == "cts")
        return SourceCodeLanguage::typeScript;
    if (extension == "jsx")
        return SourceCodeLanguage::javaScriptReact;
    if (extension == "js" || extension == "mjs" || extension == "cjs")
        return SourceCodeLanguage::javaScript;
    if (extension == "mdx")
        return SourceCodeLanguage::mdx;
    if (extension == "md" || extension == "markdown")
        return SourceCodeLanguage::markdown;
    return SourceCodeLanguage::plainText;
}

SourceCodeLanguage sourceCodeLanguageFromFenceInfo(std::string_view info) {
    // Strips runs of braces at either end, so "{tsx}" and "tsx" read alike. Info made of braces
    // alone becomes empty and ends as plainText.
    while (!info.empty() && (info.front() == '{' || info.front() == '}'))
        info.remove_prefix(1);
    while (!info.empty() && (info.back() == '{' || info.back() == '}'))
        info.remove_suffix(1);
    const std::string word = asciiLower(info);
    if (word == "tsx" || word == "typescriptreact")
        return SourceCodeLanguage::typeScriptReact;
    if (word == "ts" || word == "typescript")
        return SourceCodeLanguage::typeScript;
    if (word == "jsx" || word == "javascriptreact")
        return SourceCodeLanguage::javaScriptReact;
    if (word == "js" || word == "javascript" || word == "node")
        return SourceCodeLanguage::javaScript;
    if (word == "mdx")
        return SourceCodeLanguage::mdx;
    if (word == "md" || word == "markdown")
        return SourceCodeLanguage::markdown;
    return SourceCodeLanguage::plainText;
}

bool isScriptLanguage(SourceCodeLanguage language) {
    return language == SourceCodeLanguage::typeScriptReact || language == SourceCodeLanguage::typeScript ||
           language == SourceCodeLanguage::javaScriptReact || language == SourceCodeLanguage::javaScript;
}

// False for mdx too, whose tags are found by the Markdown scanner instead.
bool allowsJsx(SourceCodeLanguage language) {
    return language == SourceCodeLanguage::typeScriptReact || language == SourceCodeLanguage::javaScriptReact;
}

} // namespace Quenlark

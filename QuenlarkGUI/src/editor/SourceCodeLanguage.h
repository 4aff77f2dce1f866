#pragma once
// The language of a source file the editor shows, chosen from a file path or
// from the info word of a Markdown code fence. Pure.

#include <string_view>

namespace Quenlark {

enum class SourceCodeLanguage { typeScriptReact, typeScript, javaScriptReact, javaScript, markdown, mdx, plainText };

// By the lower-cased file-name extension; anything unknown is plain text.
SourceCodeLanguage sourceCodeLanguageFromPath(std::string_view path);
// By a fence's info word, without surrounding braces and in any letter case.
SourceCodeLanguage sourceCodeLanguageFromFenceInfo(std::string_view info);

// The four script languages, and those of them that allow JSX tags.
bool isScriptLanguage(SourceCodeLanguage language);
bool allowsJsx(SourceCodeLanguage language);

} // namespace Quenlark

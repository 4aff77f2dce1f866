#pragma once
// The import scan of a workflow source: a line-by-line heuristic (not a parser)
// that finds the component and prompt files a workflow imports, for the
// workflows screen's imports tab. Never fails on its input.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// {"components": [{"name", "path"}...], "prompts": [...]} as compact JSON.
std::string scanWorkflowImports(std::string_view source);

// The steps of the scan, on one trimmed line or one specifier.
std::optional<std::string> quotedSpecifier(std::string_view text);
std::string stripSpecifierSuffix(std::string_view specifier);
// "prompt", "component" or absent.
std::optional<std::string> classifyImportPath(std::string_view specifier);
std::vector<std::string> namedImportNames(std::string_view line);
std::optional<std::string> defaultImportName(std::string_view line);
std::string fallbackImportName(std::string_view specifier);
// The first run of Unicode letters, digits, "_" and "$".
std::optional<std::string> identifierPrefix(std::string_view text);

} // namespace Quenlark

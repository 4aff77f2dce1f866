#pragma once
// The transcript search: a block is kept when its role, the role's display
// name and its content (entities decoded), folded for case and diacritics,
// contain every word of the query. Knows nothing of privacy mode. Pure; any
// thread.

#include "models/ChatBlock.h"

#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// The query's words: entities decoded, folded, split at whitespace.
std::vector<std::string> transcriptSearchTerms(std::string_view query);

// Every term, in order, is a substring of the text.
bool containsAllSearchTerms(const std::vector<std::string> &terms, std::string_view text);

// The folded text a block is searched in.
std::string transcriptSearchText(const ChatBlock &block);

// The blocks matching every term, in input order; all of them for a query
// without terms.
std::vector<ChatBlock> filterBlocksBySearch(const std::vector<ChatBlock> &blocks, std::string_view query);

} // namespace Quenlark

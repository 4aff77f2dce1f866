#pragma once
// Hiding credentials in text meant for the log. Pure function, any thread.

#include <string>

namespace Quenlark {

// Error text for the log with bearer-like values ("Bearer …", "sk-…") hidden.
std::string redactBearerLikeValues(std::string text);

} // namespace Quenlark

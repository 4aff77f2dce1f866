#pragma once
// The text of the session persistence file: one JSON object whose members
// are all strings. Plain Qt Core, so it is also read by its fuzz target.

#include <QByteArray>

#include <map>
#include <optional>
#include <string>

namespace Quenlark {

// The members of the file's text; empty for blank text; none when the text
// is not such an object (the file is then corrupt).
std::optional<std::map<std::string, std::string>> parseSessionFileText(const QByteArray &data);

} // namespace Quenlark

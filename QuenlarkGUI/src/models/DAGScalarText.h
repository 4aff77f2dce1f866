#pragma once

// Scalar texts of raw JSON values as the workflow graph readers take them.
// Integers keep every digit (they are never routed through a double); other
// numbers use the shortest round-trip form; strings are unchanged.

#include <nlohmann/json_fwd.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

// A boolean, number or string as text; anything else absent.
std::optional<std::string> scalarTextOf(const nlohmann::json &value);
// A scalar's text, or for an object the text of the first of `keys` whose
// value is a scalar; arrays and null give absent.
std::optional<std::string> scalarOrMemberText(const nlohmann::json &value,
                                              std::initializer_list<std::string_view> keys);

// The three object readers of the graph: node references, output tables and
// edge endpoints.
std::optional<std::string> workflowDAGNodeRefText(const nlohmann::json &value);
std::optional<std::string> workflowDAGTableText(const nlohmann::json &value);
std::optional<std::string> workflowDAGEndpointText(const nlohmann::json &value);

// The flexible field read: for each key in order, a string (even empty), a
// number's text, else the value through `objectReader`; the first text wins.
std::optional<std::string> flexibleFieldText(const nlohmann::json &object, std::initializer_list<std::string_view> keys,
                                             std::optional<std::string> (*objectReader)(const nlohmann::json &));

} // namespace Quenlark

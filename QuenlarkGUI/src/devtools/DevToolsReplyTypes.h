/*
 * Specializes ReplyTypeName for four dev-tools records, so that code templated on the record type
 * can ask for its name as text.
 */
#pragma once
// The dev-tools records' names in the gateway's decoding messages.

#include "devtools/DevToolsEvent.h"
#include "devtools/DevToolsJumpResult.h"
#include "devtools/NodeDiffBundle.h"
#include "devtools/NodeOutputResponse.h"
#include "gateway/ReplyDecoding.h"

namespace Quenlark {

// The text is a literal, not derived from the type, so renaming a record does not change its name
// in messages.
template <> struct ReplyTypeName<DevToolsSnapshot> {
    static std::string value() { return "DevToolsSnapshot"; }
};
template <> struct ReplyTypeName<DevToolsJumpResult> {
    static std::string value() { return "DevToolsJumpResult"; }
};
template <> struct ReplyTypeName<NodeOutputResponse> {
    static std::string value() { return "NodeOutputResponse"; }
};
template <> struct ReplyTypeName<NodeDiffBundle> {
    static std::string value() { return "NodeDiffBundle"; }
};

} // namespace Quenlark

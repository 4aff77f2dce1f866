#pragma once
// The gateway's own reply records (the model types of the engine live in
// models): the run id of a launched workflow, the local quick-launch parser's
// answer and the import scan's lists.

#include "foundation/DecodingError.h"
#include "foundation/JSONValue.h"
#include "gateway/ReplyDecoding.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <map>
#include <string>
#include <vector>

namespace Quenlark {

// The run id of "runWorkflow": read from "runId", "run_id" or "id", or the
// same keys under "data", exactly as the command runner accepts a launch.
struct LaunchResult {
    std::string runId;
    static std::expected<LaunchResult, DecodingError> decode(const nlohmann::json &json);
};

// The quick-launch parser's answer: inputs, notes and the parse run's id.
struct QuickLaunchResponse {
    std::map<std::string, JSONValue> inputs;
    std::string notes;
    std::string parseRunId;
    static std::expected<QuickLaunchResponse, DecodingError> decode(const nlohmann::json &json);
};

// The imports of a workflow source: component files first, prompt files second.
struct WorkflowImports {
    struct Import {
        std::string name;
        std::string path;
        friend bool operator==(const Import &, const Import &) = default;
    };
    std::vector<Import> components;
    std::vector<Import> prompts;
    static std::expected<WorkflowImports, DecodingError> decode(const nlohmann::json &json);
};

template <> struct ReplyTypeName<LaunchResult> {
    static std::string value() { return "LaunchResult"; }
};
template <> struct ReplyTypeName<QuickLaunchResponse> {
    static std::string value() { return "Response"; }
};
template <> struct ReplyTypeName<WorkflowImports> {
    static std::string value() { return "Imports"; }
};

} // namespace Quenlark

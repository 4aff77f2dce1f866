#pragma once

// One finding of the engine's workflow check. All three keys are required
// texts. Identity: check, severity and message joined by colons, untrimmed.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>

namespace Quenlark {

struct WorkflowDoctorIssue {
    std::string severity;
    std::string check;
    std::string message;

    static std::expected<WorkflowDoctorIssue, DecodingError> decode(const nlohmann::json &json,
                                                                    const CodingPath &path = {});
    nlohmann::json encode() const;
    std::string id() const { return check + ":" + severity + ":" + message; }

    friend bool operator==(const WorkflowDoctorIssue &, const WorkflowDoctorIssue &) = default;
};

} // namespace Quenlark

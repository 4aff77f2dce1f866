/*
 * Converts one check finding between JSON and a record of three texts, with no trimming or
 * fallback keys; the reads run in order, so the first field that fails decides the error.
 */
#include "models/WorkflowDoctorIssue.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<WorkflowDoctorIssue, DecodingError> WorkflowDoctorIssue::decode(const nlohmann::json &json,
                                                                              const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    WorkflowDoctorIssue issue;
    QLK_TRY_ASSIGN(issue.severity, c.decodeString("severity"));
    QLK_TRY_ASSIGN(issue.check, c.decodeString("check"));
    QLK_TRY_ASSIGN(issue.message, c.decodeString("message"));
    return issue;
}

nlohmann::json WorkflowDoctorIssue::encode() const {
    // nlohmann::json turns a braced list of pairs that each start with a text into an object, not
    // an array.
    return nlohmann::json{{"severity", severity}, {"check", check}, {"message", message}};
}

} // namespace Quenlark

#pragma once
// The launch form of a workflow, without Qt: the kind of each declared input,
// validation of the typed texts, their coercion into the run's JSON inputs,
// defaults and placeholders. Texts are kept per input key exactly as typed;
// a key present with an empty text counts as a value and hides the default.

#include "foundation/JSONValue.h"
#include "models/WorkflowLaunchField.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

enum class LaunchFieldKind { string, number, boolean, object, array, json };

// The kind of a declared type (trimmed, lower-cased); unknown and absent
// types are strings.
LaunchFieldKind launchFieldKind(const std::optional<std::string> &type);
// "string", "number", "boolean", "object", "array", "json".
std::string launchFieldKindBadge(LaunchFieldKind kind);

// The validation error of one input; `message()` is shown under the field.
struct WorkflowLaunchInputError {
    enum class Case { missingRequired, invalidNumber, invalidJSON };
    Case kind;
    std::string field;  // the input's label
    std::string detail; // invalidNumber: the text as typed; invalidJSON: what was expected
    std::string message() const;
    friend bool operator==(const WorkflowLaunchInputError &, const WorkflowLaunchInputError &) = default;
};

using LaunchInputs = std::map<std::string, std::string>;
using LaunchErrors = std::map<std::string, std::string>;

std::optional<WorkflowLaunchInputError> validateLaunchInput(const WorkflowLaunchField &field,
                                                            const LaunchInputs &inputs);
// Key to message for every failing field; a later field with the same key wins.
LaunchErrors validateLaunchInputs(const std::vector<WorkflowLaunchField> &fields, const LaunchInputs &inputs);
// The run's inputs, or the first failing field's error.
std::expected<std::map<std::string, JSONValue>, WorkflowLaunchInputError>
buildLaunchInputs(const std::vector<WorkflowLaunchField> &fields, const LaunchInputs &inputs);
// Copies defaults in: always when `overwrite`, else only where the key is
// missing or exactly empty.
void applyLaunchDefaults(const std::vector<WorkflowLaunchField> &fields, LaunchInputs &inputs, bool overwrite);
// What a boolean input currently stands for ("true", "1", "yes", "on").
bool launchBooleanValue(const WorkflowLaunchField &field, const LaunchInputs &inputs);
std::string launchFieldPlaceholder(const WorkflowLaunchField &field);

} // namespace Quenlark

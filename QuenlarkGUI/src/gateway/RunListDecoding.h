#pragma once
// The runs list read straight from the reply's text into RunSummary values,
// without the parsed document in between: a list of ten thousand runs is
// 2 MB, and building, reading and freeing its document was most of a load's
// wait. Only the plain form is read here: a bare array or {"runs": [...]},
// each run an object of the keys RunSummary writes (runId, workflowName,
// workflowPath, status, startedAtMs, finishedAtMs, summary, errorJson), texts
// as texts, times as integers, the node counts an object of integers, no key
// twice. Any other reply (an envelope, other keys, nulls, a failure, bad
// JSON) is left to the general decoding, which gives it its meaning; for a
// reply read here both give the same list.

#include "models/RunSummary.h"

#include <optional>
#include <string_view>
#include <vector>

namespace Quenlark {

// The runs of a plain reply; absent when the reply is not in the plain form.
std::optional<std::vector<RunSummary>> decodePlainRunList(std::string_view reply);

} // namespace Quenlark

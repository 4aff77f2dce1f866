// An engine reply decoded as one of the model types, bare or as a list, the
// way the gateway decodes its calls' results. The input's first byte picks the
// type; a value that decodes is encoded and written back as JSON text.
#include "gateway/ModelReplyTypes.h"
#include "models/Approval.h"
#include "models/ChatBlock.h"
#include "models/CronSchedule.h"
#include "models/HijackSession.h"
#include "models/Landing.h"
#include "models/MemoryFact.h"
#include "models/QuenlarkIssue.h"
#include "models/RunInspection.h"
#include "models/RunSummary.h"
#include "models/SQLResult.h"
#include "models/ScoreRow.h"
#include "models/SearchResult.h"
#include "models/Workflow.h"
#include "models/WorkflowDAG.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace Quenlark;

namespace {

template <typename T> void decodeAs(std::string_view reply) {
    if (auto value = decodeReply<T>(reply, {"runs", "items"}))
        (void)value->encode().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto list = decodeReply<std::vector<T>>(reply)) {
        for (const auto &value : *list)
            (void)value.encode().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view reply(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 14) {
    case 0: decodeAs<RunSummary>(reply); break;
    case 1: decodeAs<RunInspection>(reply); break;
    case 2: decodeAs<ChatBlock>(reply); break;
    case 3: decodeAs<Approval>(reply); break;
    case 4: decodeAs<CronSchedule>(reply); break;
    case 5: decodeAs<ScoreRow>(reply); break;
    case 6: decodeAs<SQLResult>(reply); break;
    case 7: decodeAs<Workflow>(reply); break;
    case 8: decodeAs<WorkflowDAG>(reply); break;
    case 9: decodeAs<QuenlarkIssue>(reply); break;
    case 10: decodeAs<Landing>(reply); break;
    case 11: decodeAs<MemoryFact>(reply); break;
    case 12: decodeAs<SearchResult>(reply); break;
    case 13: decodeAs<HijackSession>(reply); break;
    }
    (void)Quenlark::decodeText(reply);
    return 0;
}

// The observability calls of quenlark_core.h, scripted (see FakeObservability.h).
#include "FakeObservability.h"

#include "quenlark_core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace fakeobs {

namespace {
std::map<char *, std::size_t> &lengths() {
    static std::map<char *, std::size_t> map;
    return map;
}
} // namespace

State &state() {
    static State s;
    return s;
}

void reset() {
    for (char *p : state().outstanding)
        std::free(p);
    state() = State{};
    lengths().clear();
}

quenlark_core_buffer handOut(std::deque<std::optional<std::string>> &replies, const char *fallback) {
    std::optional<std::string> reply = fallback;
    if (!replies.empty()) {
        reply = replies.front();
        replies.pop_front();
    }
    if (!reply)
        return {nullptr, 0};
    char *data = static_cast<char *>(std::malloc(reply->size() + 1));
    std::memcpy(data, reply->data(), reply->size());
    data[reply->size()] = '\0';
    state().outstanding.push_back(data);
    lengths()[data] = reply->size();
    ++state().handedOut;
    return {data, reply->size()};
}

} // namespace fakeobs

extern "C" {

quenlark_core_buffer quenlark_obs_drain_json(uint64_t after_seq) {
    fakeobs::state().drainCursors.push_back(after_seq);
    return fakeobs::handOut(fakeobs::state().drainReplies, "[]");
}

quenlark_core_buffer quenlark_obs_metrics_json(void) { return fakeobs::handOut(fakeobs::state().metricsReplies, "{}"); }

void quenlark_core_buffer_free(char *data, size_t len) {
    if (!data)
        return;
    auto &out = fakeobs::state().outstanding;
    const auto found = std::find(out.begin(), out.end(), data);
    if (found == out.end()) {
        fakeobs::state().faults.push_back("free of a pointer not handed out (or freed twice)");
        return;
    }
    if (fakeobs::lengths()[data] != len)
        fakeobs::state().faults.push_back("free with the wrong length");
    out.erase(found);
    fakeobs::lengths().erase(data);
    ++fakeobs::state().freed;
    std::free(data);
}

void quenlark_obs_record_event(int32_t level, const char *subsystem, const char *name, int64_t duration_ms,
                               const char *fields_json) {
    fakeobs::state().events.push_back({level, subsystem ? subsystem : "", name ? name : "", duration_ms,
                                       fields_json ? std::optional<std::string>(fields_json) : std::nullopt});
}

void quenlark_obs_counter_add(const char *name, uint64_t amount) {
    fakeobs::state().counterAdds.emplace_back(name ? name : "", amount);
}

void quenlark_obs_set_min_level(int32_t level) { fakeobs::state().minLevels.push_back(level); }

} // extern "C"

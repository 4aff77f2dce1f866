// Scripted faults for tests: each rule matches requests by method and path
// prefix and changes how the next matching requests are answered.
//
// Rules are JSON objects:
//   {"path": "/v1/shape", "method": "GET", "times": 1, "action": "...", ...}
// "path" is a prefix of the request path ("" matches every path, default
// "/v1/" and "/api/" both), "method" is optional, "times" counts how many
// requests the rule takes (default 1, -1 for every one). Actions:
//   "delay"     {"ms": N}              answer normally after N ms
//   "drop"                             close the connection without an answer
//   "hold"                             never answer (the connection stays open)
//   "status"    {"status": N, "body", "headers": {name: value}}
//                                      answer with that status, body and headers
//   "chunked"                          answer normally, body in chunked coding
//   "oversize"  {"bytes": N}           answer 200 with a body of N bytes (default 64 MiB + 1)
//   "truncate"                         announce the full length, send half the body, close
//   "interim"   {"status": N, "headers"} send an interim head first (e.g. 103 with
//                                      "link"), then answer normally
// The first rule that matches a request takes it; rules are consumed in order.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlark::cloud {

enum class FaultAction { Delay, Drop, Hold, Status, Chunked, Oversize, Truncate, Interim };

struct Fault {
    FaultAction action = FaultAction::Drop;
    std::string path; // prefix; empty with `anyApi` set matches /v1/ and /api/
    bool anyApi = false;
    std::string method; // empty: any
    int64_t times = 1;  // -1: unlimited
    uint32_t ms = 0;
    uint16_t status = 500;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    uint64_t bytes = 64ull * 1024 * 1024 + 1;
};

class FaultScript {
public:
    // Appends rules from a JSON array (or {"rules": [...]}); false with an
    // error text when a rule does not read.
    bool add(const nlohmann::json &rules, std::string &error);
    void clear() { m_rules.clear(); }
    // The fault that takes this request, consuming one of its uses.
    std::optional<Fault> take(std::string_view method, std::string_view path);

private:
    std::vector<Fault> m_rules;
};

} // namespace quenlark::cloud

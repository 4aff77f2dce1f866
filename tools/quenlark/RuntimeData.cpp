// Runtime methods over the stand-in's state: memory facts and recall, score
// aggregates, token/latency/cost metrics, approval gates and decisions, and
// cron triggers. Memory facts and crons live in the state file beside the
// runs; scores, usage and approvals are derived from the runs.

#include "Runtime.h"

#include "Runs.h"
#include "StandinSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <sstream>

using nlohmann::json;

namespace standin {

namespace {

// Answers queries about memory, usage, approvals and crons from the run state, and makes the
// changes to crons. dataMethod picks a handler by name and hands unknown names to cronMethod,
// whose false means that nothing here answered. Handlers that only read take a copy through
// currentState, while score aggregates work on rows sent in the arguments. The token, latency and
// cost reports share usageFor, which groups usage by local day. Creating, toggling and deleting a
// cron happen inside withState callbacks, so lookup and change act on the same state.
constexpr int metricDays = 10;
constexpr std::int64_t dayMs = 24 * 60 * 60 * 1000;

// Reads through withState with a change that does nothing. The result is a separate value, so
// edits to it do not reach the state file.
json currentState() {
    return withState(runStateFile, seedRunState, [](json &) {});
}

// A missing key or a value that is not an array gives an empty array, so callers can loop without
// checking. The return is by value, which keeps a loop valid after a temporary currentState()
// result is gone.
json listOf(const json &state, const char *key) {
    const auto it = state.find(key);
    return it != state.end() && it->is_array() ? *it : json::array();
}

// --- Memory -------------------------------------------------------------------

std::set<std::string> wordsOf(const std::string &text) {
    // The result is a set, so repeated words count once: "Fix login-flow, fix" gives fix, flow and
    // login.
    std::set<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise never be inserted. The unsigned
    // char matters because isalnum and tolower are undefined for negative values.
    for (const unsigned char c : text + " ") {
        if (std::isalnum(c)) {
            word += static_cast<char>(std::tolower(c));
        } else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

// The fact's value as a reader sees it: a JSON text value unquoted.
std::string factText(const json &fact) {
    const std::string valueJson = fact.value("valueJson", "");
    // With exceptions turned off, text that is not JSON yields a discarded value instead of
    // throwing. That value is not a string, so the raw text is returned, as it is for numbers and
    // objects.
    const json value = json::parse(valueJson, nullptr, false);
    return value.is_string() ? value.get<std::string>() : valueJson;
}

// An absent or empty filter matches everything. Memory listing and recall both use this test, so
// they agree on which facts are in scope.
bool factMatches(const json &fact, const std::optional<std::string> &memoryNamespace,
                 const std::optional<std::string> &workflowPath) {
    if (memoryNamespace && !memoryNamespace->empty() && fact.value("namespace", "") != *memoryNamespace)
        return false;
    // A fact that has no workflowPath passes any path filter; only a fact tied to a different
    // workflow is dropped.
    if (workflowPath && !workflowPath->empty() && fact.contains("workflowPath") &&
        fact["workflowPath"] != *workflowPath)
        return false;
    return true;
}

json memoryFacts(const json &args) {
    const auto memoryNamespace = optionalText(args, "namespace");
    const auto workflowPath = optionalText(args, "workflowPath");
    std::vector<json> facts;
    for (const auto &fact : listOf(currentState(), "memory")) {
        if (factMatches(fact, memoryNamespace, workflowPath))
            facts.push_back(fact);
    }
    // Orders by namespace, then key, so the reply does not depend on the order in the state file.
    std::sort(facts.begin(), facts.end(), [](const json &a, const json &b) {
        return std::pair(a.value("namespace", ""), a.value("key", "")) <
               std::pair(b.value("namespace", ""), b.value("key", ""));
    });
    return json{{"facts", facts}};
}

// Facts scored by the share of the query's words they contain (key and value).
json recall(const json &args) {
    const std::set<std::string> query = wordsOf(requiredText(args, "query"));
    const auto memoryNamespace = optionalText(args, "namespace");
    const auto workflowPath = optionalText(args, "workflowPath");
    // Zero or a negative topK falls back to the default of 5 rather than giving an empty list.
    std::int64_t topK = integerOr(args, "topK", 5);
    if (topK <= 0)
        topK = 5;
    struct Hit {
        double score;
        std::string id;
        json result;
    };
    std::vector<Hit> hits;
    for (const auto &fact : listOf(currentState(), "memory")) {
        if (query.empty() || !factMatches(fact, memoryNamespace, workflowPath))
            continue;
        const std::string text = factText(fact);
        // The key is split like the text, so a key "build-command" can be found by the word
        // "command".
        const std::set<std::string> words = wordsOf(fact.value("key", "") + " " + text);
        std::size_t shared = 0;
        for (const auto &word : query)
            shared += words.contains(word) ? 1 : 0;
        // Facts that share no word are left out, so a reply may hold fewer than topK results.
        if (shared == 0)
            continue;
        // The share is rounded to three decimals: two of three query words give 0.667. Sorting
        // uses this rounded score, so near-equal shares can tie and fall to the id.
        const double score =
            std::round(1000.0 * static_cast<double>(shared) / static_cast<double>(query.size())) / 1000.0;
        const std::string id = fact.value("namespace", "") + ":" + fact.value("key", "");
        json metadata = {{"namespace", fact.value("namespace", "")}, {"key", fact.value("key", "")}};
        // The metadata goes out as JSON text inside a string, not as a nested object, so a reader
        // has to parse it again.
        hits.push_back({score, id, json{{"score", score}, {"content", text}, {"metadata", metadata.dump()}}});
    }
    // Higher scores come first; equal scores are ordered by id so that repeated calls list them
    // alike.
    std::sort(hits.begin(), hits.end(),
              [](const Hit &a, const Hit &b) { return a.score != b.score ? a.score > b.score : a.id < b.id; });
    json results = json::array();
    for (std::size_t i = 0; i < hits.size() && static_cast<std::int64_t>(i) < topK; ++i)
        results.push_back(hits[i].result);
    return json{{"results", results}};
}

// --- Scores -------------------------------------------------------------------

json aggregates(const json &args) {
    // The map keeps scorers in name order, which fixes the order of the reply and decides which
    // ones the limit cuts.
    std::map<std::string, std::vector<double>> byScorer;
    const auto rows = args.find("scores");
    if (rows != args.end() && rows->is_array()) {
        for (const auto &row : *rows) {
            // Rows without a numeric score are skipped before a group is made, so a group always
            // holds at least one score and the mean, front and back below are defined.
            if (!row.is_object() || !row.contains("score") || !row["score"].is_number())
                continue;
            std::string name = row.value("scorerName", "");
            if (name.empty())
                name = row.value("scorerId", "");
            // Rows with neither a name nor an id are pooled under one shared name instead of being
            // dropped.
            if (name.empty())
                name = "Unknown";
            byScorer[name].push_back(row["score"].get<double>());
        }
    }
    json list = json::array();
    for (auto &[name, scores] : byScorer) {
        // Sorting first lets min, max and the median be read by position.
        std::sort(scores.begin(), scores.end());
        double sum = 0;
        for (const double score : scores)
            sum += score;
        const std::size_t n = scores.size();
        // An odd count takes the middle score; an even count averages the two middle ones, so 0.2,
        // 0.4, 0.8 and 1.0 give 0.6.
        const double median = n % 2 ? scores[n / 2] : (scores[n / 2 - 1] + scores[n / 2]) / 2;
        list.push_back({{"scorerName", name},
                        {"count", n},
                        {"mean", sum / static_cast<double>(n)},
                        {"min", scores.front()},
                        {"max", scores.back()},
                        {"p50", median}});
    }
    // The limit counts scorers, not score rows, and defaults to all of them. A negative limit acts
    // as zero and empties the list; otherwise the last names are removed first.
    const std::int64_t limit = integerOr(args, "limit", static_cast<std::int64_t>(list.size()));
    while (static_cast<std::int64_t>(list.size()) > std::max<std::int64_t>(limit, 0))
        list.erase(list.end() - 1);
    return json{{"aggregates", list}};
}

// --- Metrics ------------------------------------------------------------------

struct Day {
    std::string label; // yyyy-MM-dd, local time
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
};

// The last ten local days, oldest first, today last.
std::vector<Day> lastDays() {
    std::vector<Day> days;
    const std::time_t now = std::time(nullptr);
    // Counts back from 9 to 0, which puts the oldest day first and today last.
    for (int back = metricDays - 1; back >= 0; --back) {
        std::tm local{};
        const std::time_t at = now - static_cast<std::time_t>(back) * 24 * 60 * 60;
        ::localtime_r(&at, &local);
        local.tm_hour = local.tm_min = local.tm_sec = 0;
        // Minus one makes mktime work out whether daylight saving applies at that midnight. The
        // flag from localtime_r belongs to the present time of day and could shift the start by an
        // hour on a changeover day.
        local.tm_isdst = -1;
        const std::time_t start = std::mktime(&local);
        char label[16];
        std::strftime(label, sizeof label, "%Y-%m-%d", &local);
        days.push_back(
            {label, static_cast<std::int64_t>(start) * 1000, static_cast<std::int64_t>(start) * 1000 + dayMs});
    }
    return days;
}

// What one day used: the project's background traffic (a stable figure of
// the day, left out when the filter names a run or a workflow) and its runs.
struct DayUsage {
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::int64_t cacheWriteTokens = 0;
    std::int64_t runCount = 0;
    std::vector<std::int64_t> latenciesMs;
};

// The two vectors run in parallel: perDay[i] is the usage of days[i]. usageFor pushes to both
// together, and the reports rely on equal lengths.
struct Usage {
    std::vector<Day> days;
    std::vector<DayUsage> perDay;
};

// Collects usage for those of the last ten days that overlap the filter's time range. The range
// selects whole days: a startMs at noon still brings in that day's morning. Days without usage
// stay in the result with zeros.
Usage usageFor(const json &args) {
    const json filters = args.contains("filters") && args["filters"].is_object() ? args["filters"] : json::object();
    const auto runId = optionalText(filters, "runId");
    const auto workflowPath = optionalText(filters, "workflowPath");
    const std::int64_t from = integerOr(filters, "startMs", 0);
    const std::int64_t to = integerOr(filters, "endMs", INT64_MAX);
    // Background traffic belongs to no run or workflow, so naming either one leaves it out and the
    // figures come from matching runs alone.
    const bool background = !runId && !workflowPath;
    Usage usage;
    const json state = currentState();
    // One instant is used for all runs, so a run cannot change status between two days of the same
    // reply.
    const auto now = nowMs();
    for (const Day &day : lastDays()) {
        // The end is exclusive: a day starting exactly at endMs is left out, as is a day ending
        // exactly at startMs.
        if (day.endMs <= from || day.startMs >= to)
            continue;
        DayUsage used;
        if (background) {
            // Hashing the date label gives the same figures each time that day is asked about.
            // Different shifts take different bits for each figure; input, for example, lies
            // between 40000 and 99999 tokens.
            const std::uint64_t hash = stableHash(day.label);
            used.inputTokens = 40000 + static_cast<std::int64_t>(hash % 60000);
            used.outputTokens = 9000 + static_cast<std::int64_t>((hash >> 16) % 14000);
            used.cacheReadTokens = 12000 + static_cast<std::int64_t>((hash >> 24) % 30000);
            used.cacheWriteTokens = 2000 + static_cast<std::int64_t>((hash >> 32) % 6000);
            used.runCount = 2 + static_cast<std::int64_t>((hash >> 40) % 6);
            // Adds two latencies per background run, each from 700 to 7199 ms. Hashing the label
            // with the index makes them differ within a day yet repeat between calls.
            for (std::int64_t i = 0; i < used.runCount * 2; ++i)
                used.latenciesMs.push_back(700 +
                                           static_cast<std::int64_t>(stableHash(day.label + std::to_string(i)) % 6500));
        }
        for (const auto &run : state["runs"]) {
            const std::int64_t started = run["createdAtMs"];
            // A run counts on the day it was created, even if it finished on a later one. The
            // half-open range keeps a run at midnight from counting on both sides.
            if (started < day.startMs || started >= day.endMs)
                continue;
            if ((runId && run["runId"] != *runId) || (workflowPath && run["workflowPath"] != *workflowPath))
                continue;
            // Runs that are still going, or that ended in another status, add nothing: no tokens,
            // no latencies and no run count.
            if (viewRun(run, now).summary["status"] != "finished")
                continue;
            const RunUsage runUsed = runUsage(run);
            used.inputTokens += runUsed.inputTokens;
            used.outputTokens += runUsed.outputTokens;
            used.cacheReadTokens += runUsed.cacheReadTokens;
            used.cacheWriteTokens += runUsed.cacheWriteTokens;
            used.runCount += 1;
            used.latenciesMs.insert(used.latenciesMs.end(), runUsed.stepLatenciesMs.begin(),
                                    runUsed.stepLatenciesMs.end());
        }
        usage.days.push_back(day);
        usage.perDay.push_back(std::move(used));
    }
    return usage;
}

json tokenMetrics(const json &args) {
    const Usage usage = usageFor(args);
    json byPeriod = json::array();
    DayUsage total;
    for (std::size_t i = 0; i < usage.days.size(); ++i) {
        const DayUsage &d = usage.perDay[i];
        byPeriod.push_back({{"label", usage.days[i].label},
                            {"inputTokens", d.inputTokens},
                            {"outputTokens", d.outputTokens},
                            {"cacheReadTokens", d.cacheReadTokens},
                            {"cacheWriteTokens", d.cacheWriteTokens}});
        total.inputTokens += d.inputTokens;
        total.outputTokens += d.outputTokens;
        total.cacheReadTokens += d.cacheReadTokens;
        total.cacheWriteTokens += d.cacheWriteTokens;
    }
    // totalTokens is input plus output; cache reads and writes are reported beside it and are not
    // part of the sum.
    return json{{"totalInputTokens", total.inputTokens},
                {"totalOutputTokens", total.outputTokens},
                {"totalTokens", total.inputTokens + total.outputTokens},
                {"cacheReadTokens", total.cacheReadTokens},
                {"cacheWriteTokens", total.cacheWriteTokens},
                {"byPeriod", byPeriod}};
}

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<std::int64_t> &sorted, double p) {
    // The empty case must return early, because the clamp and index below need at least one value.
    if (sorted.empty())
        return 0;
    // With 5 values, p50 gives ceil(2.5) = 3, the third value. With 10 values, p95 gives ceil(9.5)
    // = 10, the largest. The result is always a value that occurs, never one in between.
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    return static_cast<double>(sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1]);
}

// Gives zero for no values and otherwise rounds to one decimal, so 1, 2 and 2 give 1.7.
double mean(const std::vector<std::int64_t> &values) {
    if (values.empty())
        return 0;
    double sum = 0;
    for (const auto value : values)
        sum += static_cast<double>(value);
    return std::round(sum / static_cast<double>(values.size()) * 10) / 10;
}

json latencyMetrics(const json &args) {
    const Usage usage = usageFor(args);
    json byPeriod = json::array();
    std::vector<std::int64_t> all;
    for (std::size_t i = 0; i < usage.days.size(); ++i) {
        std::vector<std::int64_t> values = usage.perDay[i].latenciesMs;
        // percentile expects sorted input, so a copy of the day's values is sorted and the shared
        // usage stays as it was.
        std::sort(values.begin(), values.end());
        byPeriod.push_back({{"label", usage.days[i].label},
                            {"count", values.size()},
                            {"meanMs", mean(values)},
                            {"p50Ms", percentile(values, 0.5)},
                            {"p95Ms", percentile(values, 0.95)}});
        all.insert(all.end(), values.begin(), values.end());
    }
    // The days were sorted one by one, but joined together they are not in order. Overall
    // percentiles need this second sort and cannot be derived from the daily ones.
    std::sort(all.begin(), all.end());
    return json{{"count", all.size()},
                {"meanMs", mean(all)},
                {"minMs", all.empty() ? 0.0 : static_cast<double>(all.front())},
                {"maxMs", all.empty() ? 0.0 : static_cast<double>(all.back())},
                {"p50Ms", percentile(all, 0.5)},
                {"p95Ms", percentile(all, 0.95)},
                {"byPeriod", byPeriod}};
}

// Dollars for tokens at 3 (input) and 15 (output) dollars per million,
// rounded to cents' hundredths.
double dollars(std::int64_t tokens, double perMillion) {
    // For example, 123456 input tokens at 3 dollars per million cost 0.370368, which becomes
    // 0.3704.
    return std::round(static_cast<double>(tokens) * perMillion / 1e6 * 10000) / 10000;
}

json costTracking(const json &args) {
    const Usage usage = usageFor(args);
    json byPeriod = json::array();
    double input = 0, output = 0;
    std::int64_t runs = 0;
    for (std::size_t i = 0; i < usage.days.size(); ++i) {
        const DayUsage &d = usage.perDay[i];
        const double in = dollars(d.inputTokens, 3), out = dollars(d.outputTokens, 15);
        byPeriod.push_back({{"label", usage.days[i].label},
                            {"totalCostUsd", std::round((in + out) * 10000) / 10000},
                            {"inputCostUsd", in},
                            {"outputCostUsd", out},
                            {"runCount", d.runCount}});
        // The totals add the already rounded daily amounts, so they agree with the byPeriod rows.
        // Rounding the sums again in the reply removes floating-point residue.
        input += in;
        output += out;
        runs += d.runCount;
    }
    return json{{"totalCostUsd", std::round((input + output) * 10000) / 10000},
                {"inputCostUsd", std::round(input * 10000) / 10000},
                {"outputCostUsd", std::round(output * 10000) / 10000},
                {"runCount", runs},
                {"byPeriod", byPeriod}};
}

// --- Approvals ----------------------------------------------------------------

std::string operatorName() {
    const char *user = std::getenv("USER");
    // An unset and an empty USER are treated alike.
    return user && *user ? user : "operator";
}

// What the gate shows its reviewer: the run's inputs and the plan the step
// before the gate wrote, as a JSON text.
std::string gatePayload(const json &run) {
    // The summary, steps and file estimate are built from the topic, with the workflow name
    // standing in when the inputs have none. The estimate comes from a hash, from 2 to 7, so a run
    // shows the same payload while pending and after the decision.
    const json inputs = run.value("inputs", json::object());
    const std::string topic = inputs.value("topic", std::string(run["workflowName"]));
    json payload = {{"workflow", run["workflowPath"]},
                    {"inputs", inputs},
                    {"plan",
                     {{"summary", "Change " + topic + " in small, tested steps"},
                      {"steps",
                       {"Read the code and tickets that touch " + topic, "Write the change behind the existing flag",
                        "Add tests for the new paths", "Run scripts/test and attach the summary"}},
                      {"estimatedFiles", 2 + static_cast<int>(standin::stableHash(topic) % 6)}}}};
    return payload.dump();
}

// Nothing is stored for a pending approval: it exists while viewRun reports a task in the waiting
// state at this instant. Approvals follow the order of the runs, then of their tasks.
json pendingApprovals() {
    json approvals = json::array();
    const json state = currentState();
    const auto now = nowMs();
    for (const auto &run : state["runs"]) {
        for (const auto &task : viewRun(run, now).tasks) {
            if (task["state"] != "waiting-approval")
                continue;
            const std::string runId = run["runId"];
            approvals.push_back({{"id", runId + ":" + task["nodeId"].get<std::string>() + ":0"},
                                 {"runId", runId},
                                 {"nodeId", task["nodeId"]},
                                 {"iteration", 0},
                                 {"workflowPath", run["workflowPath"]},
                                 {"gate", task["label"]},
                                 {"status", "pending"},
                                 {"payload", gatePayload(run)},
                                 {"requestedAt", task["updatedAtMs"]},
                                 {"source", "engine"}});
        }
    }
    return json{{"approvals", approvals}};
}

json recentDecisions(const json &args) {
    std::vector<json> decisions;
    const json state = currentState();
    const auto now = nowMs();
    for (const auto &run : state["runs"]) {
        // Both fields are required, since the reply needs the action and sorts by the time it was
        // taken.
        if (!run.contains("decision") || !run.contains("decidedAtMs"))
            continue;
        const RunView view = viewRun(run, now);
        const std::string runId = run["runId"];
        json decision = {{"id", runId + ":review-gate:0"},
                         {"runId", runId},
                         {"nodeId", "review-gate"},
                         {"iteration", 0},
                         {"action", run["decision"]},
                         {"resolvedAt", run["decidedAtMs"]},
                         {"resolvedBy", operatorName()},
                         {"workflowPath", run["workflowPath"]},
                         {"gate", "Review gate"},
                         {"payload", gatePayload(run)},
                         {"requestedAt", view.tasks[0]["updatedAtMs"]},
                         {"source", "engine"}};
        // The same stored note is sent as "reason" for a denial and as "note" for other decisions.
        if (run.contains("note"))
            decision[run["decision"] == "denied" ? "reason" : "note"] = run["note"];
        decisions.push_back(std::move(decision));
    }
    // Newest first, so the limit below drops the oldest decisions.
    std::sort(decisions.begin(), decisions.end(),
              [](const json &a, const json &b) { return a["resolvedAt"] > b["resolvedAt"]; });
    // The limit is raised to zero before the cast; a negative number turned into size_t would
    // become huge and lift the limit.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(integerOr(args, "limit", 50), 0));
    if (decisions.size() > limit)
        decisions.resize(limit);
    return json{{"decisions", decisions}};
}

// --- Crons --------------------------------------------------------------------

// The values of one cron field ("*", "*/n", "a", "a-b", "a-b/n", lists of
// them); empty when the text is not a field of that range.
std::vector<bool> cronField(const std::string &text, int low, int high) {
    // The table is indexed by the value itself, hence high + 1 entries. For a field starting at 1,
    // entry 0 exists but stays false.
    std::vector<bool> allowed(static_cast<std::size_t>(high + 1), false);
    std::stringstream parts(text);
    bool any = false;
    for (std::string part; std::getline(parts, part, ',');) {
        int step = 1;
        if (const auto slash = part.find('/'); slash != std::string::npos) {
            char *end = nullptr;
            step = static_cast<int>(std::strtol(part.c_str() + slash + 1, &end, 10));
            // Rejects text after the number, a step of zero or less, which would keep the loop
            // below from advancing, and a slash with nothing behind it.
            if (*end || step <= 0 || slash + 1 == part.size())
                return {};
            part = part.substr(0, slash);
        }
        int from = low, to = high;
        if (part != "*") {
            char *end = nullptr;
            from = to = static_cast<int>(std::strtol(part.c_str(), &end, 10));
            // No digits were read, so names such as "MON" are not accepted, nor is an empty list
            // entry.
            if (end == part.c_str())
                return {};
            if (*end == '-') {
                const char *second = end + 1;
                to = static_cast<int>(std::strtol(second, &end, 10));
                if (end == second)
                    return {};
            }
            // A range must run upwards inside the limits: "22-4" is refused rather than wrapped
            // around midnight.
            if (*end || from < low || to > high || from > to)
                return {};
        }
        for (int value = from; value <= to; value += step)
            allowed[static_cast<std::size_t>(value)] = any = true;
    }
    return any ? allowed : std::vector<bool>{};
}

// The next minute (after now, local time) a five-field pattern names; none
// for an invalid pattern or one that names no minute within a year.
std::optional<std::int64_t> nextCronRun(const std::string &pattern) {
    std::istringstream in(pattern);
    std::vector<std::string> fields{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    if (fields.size() != 5)
        return std::nullopt;
    const auto minutes = cronField(fields[0], 0, 59), hours = cronField(fields[1], 0, 23),
               days = cronField(fields[2], 1, 31), months = cronField(fields[3], 1, 12);
    // Weekdays accept 0 to 7 because both ends mean Sunday. This table is not const, since 7 is
    // folded into 0 below.
    auto weekdays = cronField(fields[4], 0, 7);
    if (minutes.empty() || hours.empty() || days.empty() || months.empty() || weekdays.empty())
        return std::nullopt;
    // tm_wday runs from 0 to 6 and never gives 7, so without this step a pattern written with 7
    // would not match on Sundays. The empty check above must come first, as it guarantees that
    // both entries exist.
    weekdays[0] = weekdays[0] || weekdays[7];
    // Rounds down to the minute and adds one, so the current minute is never returned: both
    // 10:07:00 and 10:07:42 start the search at 10:08:00.
    std::time_t at = std::time(nullptr) / 60 * 60 + 60;
    // Tries one minute at a time and converts each to local time, which lets the system's time
    // zone rules handle clock changes. A pattern such as "0 0 30 2 *" matches nothing and runs
    // through all 527040 steps.
    for (int i = 0; i < 366 * 24 * 60; ++i, at += 60) {
        std::tm local{};
        ::localtime_r(&at, &local);
        // tm_mon counts from 0 while the month field counts from 1, hence the added one.
        if (minutes[static_cast<std::size_t>(local.tm_min)] && hours[static_cast<std::size_t>(local.tm_hour)] &&
            days[static_cast<std::size_t>(local.tm_mday)] && months[static_cast<std::size_t>(local.tm_mon + 1)] &&
            weekdays[static_cast<std::size_t>(local.tm_wday)])
            return static_cast<std::int64_t>(at) * 1000;
    }
    return std::nullopt;
}

// Takes the cron by value, so the computed nextRunAtMs goes into the reply and not into the stored
// entry. A disabled cron gets no next time; one without an enabled field counts as enabled.
json cronJson(json cron) {
    if (cron.value("enabled", true)) {
        if (auto next = nextCronRun(cron.value("pattern", "")))
            cron["nextRunAtMs"] = *next;
    }
    return cron;
}

// The reference points into the given state, so it is usable only while that state lives and its
// cron list is not changed. An unknown id ends in a Failure, so callers need no check of their
// own.
json &findCron(json &state, const std::string &id) {
    if (!state.contains("crons"))
        state["crons"] = json::array();
    for (auto &cron : state["crons"]) {
        if (cron["id"] == id)
            return cron;
    }
    throw Failure{1, "cron not found: " + id};
}

bool cronMethod(const std::string &method, const json &args, json &reply) {
    if (method == "listCrons") {
        json crons = json::array();
        for (const auto &cron : listOf(currentState(), "crons"))
            crons.push_back(cronJson(cron));
        reply = json{{"crons", crons}};
    } else if (method == "createCron") {
        const std::string pattern = requiredText(args, "pattern");
        const std::string workflowPath = requiredText(args, "workflowPath");
        // Validation comes before the state is opened, so a refused request uses up no cron
        // number. A well-formed pattern that matches no minute in the search is refused here too.
        if (!nextCronRun(pattern))
            throw Failure{2, "invalid cron pattern \"" + pattern +
                                 "\": five fields expected (minute hour day month weekday)"};
        if (workflowPath.find_first_not_of(" \t") == std::string::npos)
            throw Failure{2, "a cron needs a workflow path"};
        // Declared outside the callback so that the reply can be built from it after withState
        // returns.
        json created;
        withState(runStateFile, seedRunState, [&](json &state) {
            // The counter only goes up and is kept in the state, so deleting cron-2 does not make
            // its id available to a later cron. Numbering starts at 1 when no counter is stored.
            const int number = state.value("nextCron", 1);
            state["nextCron"] = number + 1;
            created = {{"id", "cron-" + std::to_string(number)},
                       {"pattern", pattern},
                       {"workflowPath", workflowPath},
                       {"enabled", true},
                       {"createdAtMs", nowMs()}};
            if (!state.contains("crons"))
                state["crons"] = json::array();
            state["crons"].push_back(created);
        });
        reply = json{{"cron", cronJson(created)}};
    } else if (method == "toggleCron") {
        const std::string id = requiredText(args, "cronID");
        const auto enabled = args.find("enabled");
        // The flag has to be sent as a real boolean; there is no default and no flipping of the
        // current value.
        if (enabled == args.end() || !enabled->is_boolean())
            throw Failure{2, "missing argument enabled"};
        withState(runStateFile, seedRunState, [&](json &state) { findCron(state, id)["enabled"] = *enabled; });
        reply = json{{"ok", true}};
    } else if (method == "deleteCron") {
        const std::string id = requiredText(args, "cronID");
        withState(runStateFile, seedRunState, [&](json &state) {
            // Called for its Failure on an unknown id; without it, deleting a missing cron would
            // be answered as a success. It also guarantees that the array used next exists.
            findCron(state, id);
            auto &crons = state["crons"];
            crons.erase(std::remove_if(crons.begin(), crons.end(), [&](const json &cron) { return cron["id"] == id; }),
                        crons.end());
        });
        reply = json{{"ok", true}};
    } else {
        return false;
    }
    return true;
}

} // namespace

// True means that reply was filled in. Bad arguments leave as a Failure instead, so false is kept
// for names that neither this list nor cronMethod knows.
bool dataMethod(const std::string &method, const json &args, json &reply) {
    if (method == "listAllMemoryFacts")
        reply = memoryFacts(args);
    else if (method == "recallMemory")
        reply = recall(args);
    else if (method == "aggregateScores")
        reply = aggregates(args);
    else if (method == "getTokenUsageMetrics")
        reply = tokenMetrics(args);
    else if (method == "getLatencyMetrics")
        reply = latencyMetrics(args);
    else if (method == "getCostTracking")
        reply = costTracking(args);
    else if (method == "listPendingApprovals")
        reply = pendingApprovals();
    else if (method == "listRecentDecisions")
        reply = recentDecisions(args);
    else
        return cronMethod(method, args, reply);
    return true;
}

} // namespace standin

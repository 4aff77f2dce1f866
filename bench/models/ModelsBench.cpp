// Figures of the engine models:
//  - decoding 10,000 run summaries, beside nlohmann's parse of the same bytes;
//  - merging two 100 KB streamed texts that share no overlap (every search of
//    the merge runs to the end), in ASCII and in non-ASCII text.

#include "models/ChatContentMerge.h"
#include "models/ModelList.h"
#include "models/RunSummary.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>

using namespace Quenlark;

namespace {

// 10,000 run rows in the forms the engine writes: camelCase and snake_case
// keys, integer and text times, count maps of numbers and of texts.
const std::string &runListText() {
    // Built on the first call and kept, so both benchmarks read the same bytes and neither times
    // the building, as each calls this before its loop.
    static const std::string text = [] {
        nlohmann::json list = nlohmann::json::array();
        // Odd and even rows see different statuses: i % 6 is 0, 2 or 4 on camelCase rows (running,
        // COMPLETED, in progress) and 1, 3 or 5 on the others.
        const char *statuses[] = {"running", "Waiting_Approval", "COMPLETED", "failed", "in progress", "queued"};
        for (int i = 0; i < 10000; ++i) {
            nlohmann::json row;
            if (i % 2 == 0) {
                row["runId"] = "run-" + std::to_string(i);
                row["workflowName"] = "workflow " + std::to_string(i % 37);
                row["workflowPath"] = ".quenlark/workflows/flow" + std::to_string(i % 37) + ".tsx";
                row["startedAtMs"] = 1704067200000 + i * 1000LL;
                row["finishedAtMs"] = 1704067260000 + i * 1000LL;
                row["summary"] = {{"total", 12}, {"finished", 7}, {"failed", 1}, {"running", 4}};
            } else {
                row["id"] = "run-" + std::to_string(i);
                row["workflow"] = "workflow " + std::to_string(i % 37);
                // Adding 10 keeps the seconds at two digits without padding: row 1 gives 11, row
                // 49 gives 59.
                row["started_at"] = "2024-01-01T00:00:" + std::to_string(10 + i % 50) + ".250Z";
                row["summary"] = {{"total", "5"}, {"succeeded", "2"}, {"failed", "1"}};
                // Reached on odd rows alone, so it matches 5, 15, 25 and so on: 1,000 of the
                // 10,000 rows.
                if (i % 5 == 0)
                    row["error"] = {{"message", "boom"}, {"code", i}};
            }
            row["status"] = statuses[i % 6];
            list.push_back(std::move(row));
        }
        return list.dump();
    }();
    return text;
}

void BM_ParseRunListJSON(benchmark::State &state) {
    const std::string &text = runListText();
    for (auto _ : state) {
        nlohmann::json parsed = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseRunListJSON)->Unit(benchmark::kMillisecond);

void BM_DecodeRunSummaries(benchmark::State &state) {
    // Parsed outside the loop, so the time is that of turning a finished JSON tree into summaries.
    const nlohmann::json parsed = nlohmann::json::parse(runListText());
    for (auto _ : state) {
        auto runs = decodeModelList<RunSummary>(parsed);
        // A decode that loses rows does less work, so a wrong count is reported as an error
        // instead of a speed.
        if (!runs || runs->size() != 10000)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(runs);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 10000));
}
BENCHMARK(BM_DecodeRunSummaries)->Unit(benchmark::kMillisecond);

// Two texts of `bytes` bytes without a shared seam: words of disjoint alphabets.
std::pair<std::string, std::string> unrelatedTexts(size_t bytes, bool ascii) {
    // The fixed seed repeats the same texts from run to run; both texts draw on this one generator
    // in turn.
    std::mt19937 random(7);
    auto make = [&](const std::vector<std::string> &letters) {
        std::string text;
        std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
        std::uniform_int_distribution<int> wordLength(2, 9);
        // The size counts bytes, so non-ASCII text reaches it with fewer letters. The last word is
        // finished, so ASCII text ends at most 9 bytes over.
        while (text.size() < bytes) {
            for (int i = wordLength(random); i > 0; --i)
                text += letters[pick(random)];
            text += ' ';
        }
        return text;
    };
    // An overlap would have to start with the second text's first letter, which never occurs in
    // the first text. The shared space can't start one, as each text begins with a letter.
    if (ascii)
        return {make({"a", "b", "c", "d", "e", "f", "g", "h"}), make({"n", "o", "p", "q", "r", "s", "t", "u"})};
    return {make({"\u00e4", "\u00f6", "\u00fc", "\u00df", "e\u0301", "\u0434", "\u0436", "\u044f"}),
            make({"\u03b1", "\u03b2", "\u03b3", "\u03b4", "\u03b5", "\u05d0", "\u05d1", "\u05d2"})};
}

void BM_MergeUnrelated100KB(benchmark::State &state) {
    const auto [a, b] = unrelatedTexts(100 * 1024, state.range(0) != 0);
    for (auto _ : state) {
        std::string merged = mergeStreamedContent(a, b, 1, 2);
        // With nothing shared, the merge must keep every byte of both texts; a smaller result
        // means that an overlap was found.
        if (merged.size() != a.size() + b.size())
            state.SkipWithError("texts overlapped");
        benchmark::DoNotOptimize(merged);
    }
    state.SetLabel(state.range(0) ? "ascii" : "non-ascii");
}
BENCHMARK(BM_MergeUnrelated100KB)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

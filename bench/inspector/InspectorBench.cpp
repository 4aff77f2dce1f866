// Transcript costs on the main thread, against the 16 ms of a 60 Hz frame.
//
// 1. A 100 KB assistant message streamed in 2,000 fragments of 50 bytes (one
//    item id, increasing times) through LogsTabModel: for each fragment, the
//    time from its event entering the stream to the merged block standing in
//    the visible list (decode, node and run checks, merge, list update).
//    Beside it, in the same run, the models' merge of two 100 KB texts.
// 2. 20,000 tool blocks with distinct item ids streamed into one transcript:
//    the total time until the last one is listed.

#include "inspector/LogsTabModel.h"
#include "models/ChatContentMerge.h"

#include <QGuiApplication>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

using namespace Quenlark;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stream final : ChatStreamProviding {
    GatewayStream<SSEEvent> streamChatBlocks(std::string) override {
        sinks.emplace_back();
        return sinks.back().stream();
    }
    std::deque<StreamSink<SSEEvent>> sinks;
};

struct Transcript {
    std::shared_ptr<Stream> stream = std::make_shared<Stream>();
    LogsTabModel model{stream, std::make_shared<EmptyChatHistoryProvider>(), nullptr, true, false};
    std::size_t merges = 0;
    Transcript() {
        model.setLogSink([this](LogCategory, LogLevel, std::string_view message, const LogMetadata &) {
            merges += message == "Logs merge";
        });
        model.subscribe("r1", "n");
    }
    // Sends one block and runs the loop until it is merged.
    void send(const json &block) {
        const std::size_t before = merges;
        stream->sinks.back().yield(SSEEvent{std::string("chat"), block.dump(), std::string("r1")});
        while (merges == before)
            QCoreApplication::processEvents();
    }
};

// Numbered words, so no fragment repeats earlier text.
std::string text(std::size_t bytes, unsigned seed) {
    std::string out;
    for (unsigned n = seed * 1000000; out.size() < bytes; ++n)
        out += "word" + std::to_string(n) + ' ';
    out.resize(bytes);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // 1. One message in 2,000 fragments.
    {
        Transcript t;
        const std::string message = text(100 * 1024, 7);
        const std::size_t fragments = 2000;
        const std::size_t piece = message.size() / fragments;
        std::vector<double> samples;
        const auto start = Clock::now();
        for (std::size_t i = 0; i < fragments; ++i) {
            const std::size_t from = i * piece;
            const std::size_t length = i + 1 == fragments ? message.size() - from : piece;
            const json block = {{"id", "m1"},
                                {"itemId", "m1"},
                                {"runId", "r1"},
                                {"nodeId", "n"},
                                {"role", "assistant"},
                                {"content", message.substr(from, length)},
                                {"timestampMs", 1000 + static_cast<std::int64_t>(i)}};
            const auto before = Clock::now();
            t.send(block);
            samples.push_back(ms(Clock::now() - before));
        }
        const double total = ms(Clock::now() - start);
        std::sort(samples.begin(), samples.end());
        std::printf("100 KB in 2,000 fragments: total %.1f ms, per fragment p50 %.3f ms, p99 %.3f ms, max %.3f ms; "
                    "%d block(s) of %zu bytes listed\n",
                    total, samples[samples.size() / 2], samples[samples.size() * 99 / 100], samples.back(),
                    t.model.visibleCount(), t.model.blocks().front().content.size());

        const std::string a = text(100 * 1024, 1);
        const std::string b = text(100 * 1024, 2);
        std::vector<double> merges;
        for (int i = 0; i < 5; ++i) {
            const auto before = Clock::now();
            const std::string merged = mergeStreamedContent(a, b, std::nullopt, std::nullopt);
            merges.push_back(ms(Clock::now() - before));
            if (merged.empty())
                return 1;
        }
        std::sort(merges.begin(), merges.end());
        std::printf("peer: mergeStreamedContent of two 100 KB texts, median of 5: %.2f ms\n", merges[2]);
    }

    // 2. 20,000 blocks with distinct item ids.
    {
        Transcript t;
        const auto start = Clock::now();
        for (int i = 0; i < 20000; ++i)
            t.send({{"id", "b" + std::to_string(i)},
                    {"itemId", "item-" + std::to_string(i)},
                    {"runId", "r1"},
                    {"nodeId", "n"},
                    {"role", "tool"},
                    {"content", "read src/file" + std::to_string(i) + ".ts"}});
        const double total = ms(Clock::now() - start);
        std::printf("20,000 blocks with distinct item ids: total %.1f ms (%.1f µs a block), %d listed\n", total,
                    total * 1000 / 20000, t.model.visibleCount());
    }
    return 0;
}

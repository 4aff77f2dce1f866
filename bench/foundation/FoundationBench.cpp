// Logging costs: the caller's side of one log call while the disk is slow, the
// log file's append throughput, one rotation of a 5 MB / 25k-line file, and
// the log viewer's refresh (its last 1,000 entries and the line count) over a
// 500 MB file that outgrew its rotation.
// Each figure has a peer measured in the same run (see bench/README.md).

#include "foundation/CategoryLogger.h"
#include "foundation/FileLogWriter.h"
#include "foundation/SystemLog.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/resource.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quenlark;

namespace fs = std::filesystem;

namespace {

fs::path makeTempDirectory() {
    std::string pattern = (fs::temp_directory_path() / "quenlark-foundation-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

// A "disk" that takes about 1 MB/s: app.log is a named pipe that a thread
// drains 1 KiB per millisecond.
class SlowDisk {
public:
    explicit SlowDisk(const fs::path &file) {
        fs::create_directories(file.parent_path());
        ::mkfifo(file.c_str(), 0600);
        m_fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread = std::thread([this] {
            char buffer[1024];
            while (!m_stop.load()) {
                [[maybe_unused]] ssize_t ignored = ::read(m_fd, buffer, sizeof buffer);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~SlowDisk() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Environment {
    fs::path root = makeTempDirectory();
    fs::path stateHome = root / "state";
    std::unique_ptr<SlowDisk> sharedDisk;

    Environment() {
        ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        // The shared writer appends to a slow pipe from its first use on.
        sharedDisk = std::make_unique<SlowDisk>(stateHome / "QuenlarkGUI" / "app.log");
    }
};

Environment *createdEnvironment = nullptr;

Environment &environment() {
    if (!createdEnvironment)
        createdEnvironment = new Environment();
    return *createdEnvironment;
}

const LogMetadata metadata{{"runId", "run-42"}, {"method", "listRuns"}, {"duration_ms", "17"}};

// Caller side of CategoryLogger.log with the shared writer on the slow disk.
void BM_LogCallSlowDisk(benchmark::State &state) {
    environment();
    const bool systemLog = state.range(0) != 0;
    auto previous = SystemLog::sink();
    if (!systemLog)
        SystemLog::setSink(nullptr);
    for (auto _ : state)
        CategoryLogger::network().log(LogLevel::info, "Loaded runs for workspace", metadata);
    SystemLog::setSink(previous);
    state.SetLabel(systemLog ? "with system log" : "file only");
}
BENCHMARK(BM_LogCallSlowDisk)->Arg(0)->Arg(1)->Iterations(50000)->Unit(benchmark::kMicrosecond);

// Peer: the same entry appended synchronously to the same kind of slow disk.
void BM_SynchronousAppendSlowDisk(benchmark::State &state) {
    const fs::path dir = environment().root / "sync";
    SlowDisk disk(dir / "app.log");
    FileLogWriter writer(dir);
    const LogEntry entry = LogEntry::make(LogLevel::info, LogCategory::network, "Loaded runs for workspace", metadata);
    for (auto _ : state)
        writer.append(entry);
}
BENCHMARK(BM_SynchronousAppendSlowDisk)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Appends on a real file (rotation included as it comes).
void BM_AppendThroughput(benchmark::State &state) {
    const fs::path dir = makeTempDirectory();
    {
        FileLogWriter writer(dir);
        const LogEntry entry =
            LogEntry::make(LogLevel::info, LogCategory::network, "Loaded runs for workspace", metadata);
        const auto bytes = static_cast<std::int64_t>(entry.jsonLine().size() + 1);
        for (auto _ : state)
            writer.append(entry);
        state.SetItemsProcessed(state.iterations());
        state.SetBytesProcessed(state.iterations() * bytes);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_AppendThroughput)->Unit(benchmark::kMicrosecond);

// Peer: write(2) of the same, already encoded line to an appending descriptor.
void BM_RawWriteThroughput(benchmark::State &state) {
    const fs::path dir = makeTempDirectory();
    const std::string line =
        LogEntry::make(LogLevel::info, LogCategory::network, "Loaded runs for workspace", metadata).jsonLine() + "\n";
    const int fd = ::open((dir / "raw.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    for (auto _ : state) {
        if (::write(fd, line.data(), line.size()) < 0)
            state.SkipWithError("write failed");
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
    fs::remove_all(dir);
}
BENCHMARK(BM_RawWriteThroughput)->Unit(benchmark::kMicrosecond);

// A 25,000-line file just above 5,000,000 bytes; the older half is 8 days old.
std::string rotationFixture() {
    static const std::string content = [] {
        const Date old = currentDate() - std::chrono::hours(24 * 8);
        std::string text;
        for (int i = 0; i < 25'000; ++i) {
            LogEntry entry = LogEntry::make(LogLevel::info, LogCategory::state, "entry", std::nullopt);
            if (i < 12'500)
                entry.timestamp = old;
            // Pad the message so each line has 201 bytes with its line feed.
            const std::size_t bare = entry.jsonLine().size();
            entry.message += std::string(bare < 200 ? 200 - bare : 0, 'x');
            const std::string line = entry.jsonLine();
            text += line;
            text += '\n';
        }
        return text;
    }();
    return content;
}

void writeFile(const fs::path &path, const std::string &content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

// One rotation: the 200th append finds the file above the limit.
void BM_Rotation5MB(benchmark::State &state) {
    const fs::path dir = makeTempDirectory();
    const std::string content = rotationFixture();
    const LogEntry entry = LogEntry::make(LogLevel::info, LogCategory::state, "entry", metadata);
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(dir / "app.log", content);
        auto writer = std::make_unique<FileLogWriter>(dir);
        for (int i = 0; i < 199; ++i)
            writer->append(entry);
        state.ResumeTiming();
        writer->append(entry);
        state.PauseTiming();
        if (writer->logFileSize() >= static_cast<std::int64_t>(content.size()))
            state.SkipWithError("no rotation happened");
        writer.reset();
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(content.size()) + " bytes");
    fs::remove_all(dir);
}
BENCHMARK(BM_Rotation5MB)->Unit(benchmark::kMillisecond)->Iterations(20);

// Peer: reading the same file and rewriting it atomically, without decoding.
void BM_CopyRewrite5MB(benchmark::State &state) {
    const fs::path dir = makeTempDirectory();
    const std::string content = rotationFixture();
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(dir / "app.log", content);
        state.ResumeTiming();
        std::ifstream in(dir / "app.log", std::ios::binary);
        std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        {
            std::ofstream out(dir / "app.log.tmp", std::ios::binary | std::ios::trunc);
            out << std::string_view(read).substr(read.size() / 2);
            out.flush();
        }
        const int fd = ::open((dir / "app.log.tmp").c_str(), O_RDONLY | O_CLOEXEC);
        ::fsync(fd);
        ::close(fd);
        fs::rename(dir / "app.log.tmp", dir / "app.log");
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_CopyRewrite5MB)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Leave nothing behind; the shared writer's pending entries are dropped.
    std::error_code error;
    if (createdEnvironment)
        fs::remove_all(createdEnvironment->root, error);
    std::_Exit(0);
}

// One refresh of the log viewer over a 500 MB app.log: the first (argument
// 0: the whole file counted once) or a following one (1: only what was
// appended since counted). The process's peak resident memory is reported
// beside the time.
void BM_ViewerRefresh500MB(benchmark::State &state) {
    const fs::path dir = makeTempDirectory();
    {
        const LogEntry entry = LogEntry::make(LogLevel::info, LogCategory::state, std::string(400, 'x'), metadata);
        std::string block;
        while (block.size() < (1u << 20)) {
            block += entry.jsonLine();
            block += '\n';
        }
        std::ofstream file(dir / "app.log", std::ios::binary | std::ios::trunc);
        for (std::size_t written = 0; written < 500u * 1024 * 1024; written += block.size())
            file << block;
    }
    FileLogWriter writer(dir);
    if (state.range(0) == 1) {
        benchmark::DoNotOptimize(writer.readRecentEntries(1000));
        benchmark::DoNotOptimize(writer.stats());
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(writer.readRecentEntries(1000));
        benchmark::DoNotOptimize(writer.stats());
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
    fs::remove_all(dir);
}
BENCHMARK(BM_ViewerRefresh500MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

/*
 * Keeps system-log lines and signposts in memory for tests to read back. The scoped helper swaps a
 * recorder in as the global sink and restores the earlier one on destruction. Writers append under
 * a mutex and readers get copies, so a test can look while other threads log.
 */
#pragma once
// A system-log sink that records what would reach the journal.

#include "foundation/SystemLog.h"

#include <mutex>
#include <string>
#include <vector>

class RecordingSystemLogSink final : public Quenlark::SystemLogSink {
public:
    struct Line {
        Quenlark::LogCategory category;
        Quenlark::SystemLogType type;
        std::string text;
    };
    struct Signpost {
        Quenlark::SignpostPhase phase;
        std::string name;
        std::uint64_t id;
        std::string message;
    };

    // Set these flags before other threads log, since they are read without the mutex.
    bool debugEnabled = true;
    bool signposts = true;

    bool isEnabled(Quenlark::LogCategory, Quenlark::SystemLogType type) const override {
        // Turning debugEnabled off disables the debug type alone.
        return debugEnabled || type != Quenlark::SystemLogType::debug;
    }
    void write(Quenlark::LogCategory category, Quenlark::SystemLogType type, std::string_view text) override {
        std::lock_guard lock(m_mutex);
        // Copies the text, as a string_view may point into a buffer that ends with the call.
        // Nothing here consults isEnabled, so filtering is up to the caller.
        m_lines.push_back({category, type, std::string(text)});
    }
    bool signpostsEnabled() const override { return signposts; }
    void writeSignpost(Quenlark::SignpostPhase phase, std::string_view name, std::uint64_t id, std::string_view message,
                       std::optional<std::chrono::nanoseconds>) override {
        std::lock_guard lock(m_mutex);
        m_signposts.push_back({phase, std::string(name), id, std::string(message)});
    }

    std::vector<Line> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::vector<Signpost> signpostsSeen() const {
        std::lock_guard lock(m_mutex);
        return m_signposts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
    std::vector<Signpost> m_signposts;
};

// Installs a recording sink for the lifetime of the object.
class ScopedRecordingSink {
public:
    ScopedRecordingSink()
        : m_previous(Quenlark::SystemLog::sink()), m_sink(std::make_shared<RecordingSystemLogSink>()) {
        Quenlark::SystemLog::setSink(m_sink);
    }
    // Nested scopes must end innermost first; otherwise the inner one would reinstall the outer
    // recorder after its scope had ended.
    ~ScopedRecordingSink() { Quenlark::SystemLog::setSink(m_previous); }
    RecordingSystemLogSink &operator*() { return *m_sink; }
    RecordingSystemLogSink *operator->() { return m_sink.get(); }

private:
    std::shared_ptr<Quenlark::SystemLogSink> m_previous;
    std::shared_ptr<RecordingSystemLogSink> m_sink;
};

#pragma once
// A system-log sink that records what would reach the journal.

#include "foundation/SystemLog.h"

#include <mutex>
#include <string>
#include <vector>

using namespace Quenlark;

class RecordingSystemLogSink final : public SystemLogSink {
public:
    struct Line {
        LogCategory category;
        SystemLogType type;
        std::string text;
    };
    struct Signpost {
        SignpostPhase phase;
        std::string name;
        std::uint64_t id;
        std::string message;
    };

    bool debugEnabled = true;
    bool signposts = true;

    bool isEnabled(LogCategory, SystemLogType type) const override {
        return debugEnabled || type != SystemLogType::debug;
    }
    void write(LogCategory category, SystemLogType type, std::string_view text) override {
        std::lock_guard lock(m_mutex);
        m_lines.push_back({category, type, std::string(text)});
    }
    bool signpostsEnabled() const override { return signposts; }
    void writeSignpost(SignpostPhase phase, std::string_view name, std::uint64_t id, std::string_view message,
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
    ScopedRecordingSink() : m_previous(SystemLog::sink()), m_sink(std::make_shared<RecordingSystemLogSink>()) {
        SystemLog::setSink(m_sink);
    }
    ~ScopedRecordingSink() { SystemLog::setSink(m_previous); }
    RecordingSystemLogSink &operator*() { return *m_sink; }
    RecordingSystemLogSink *operator->() { return m_sink.get(); }

private:
    std::shared_ptr<SystemLogSink> m_previous;
    std::shared_ptr<RecordingSystemLogSink> m_sink;
};

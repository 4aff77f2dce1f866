#pragma once
// SystemLog: the system-log side of logging. Entries go to the systemd journal
// (fields QUENLARK_SUBSYSTEM=com.quenlark.gui and QUENLARK_CATEGORY=<category>)
// or, where no journal runs, to syslog(3). The process-wide sink can be
// replaced (tests record what would be emitted). Thread-safe.

#include "foundation/LogCategory.h"
#include "foundation/LogLevel.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace Quenlark {

inline constexpr std::string_view systemLogSubsystem = "com.quenlark.gui";

// The system-log types a level maps to.
enum class SystemLogType { debug, info, defaultType, error };

constexpr SystemLogType systemLogType(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return SystemLogType::debug;
    case LogLevel::info: return SystemLogType::info;
    case LogLevel::warning: return SystemLogType::defaultType;
    case LogLevel::error: return SystemLogType::error;
    }
    return SystemLogType::info;
}

enum class SignpostPhase { begin, end };

// Where system-log texts and signposts go.
class SystemLogSink {
public:
    virtual ~SystemLogSink() = default;
    virtual bool isEnabled(LogCategory category, SystemLogType type) const = 0;
    virtual void write(LogCategory category, SystemLogType type, std::string_view text) = 0;
    virtual bool signpostsEnabled() const = 0;
    // A signpost of the performance category; `elapsed` is set on an end.
    virtual void writeSignpost(SignpostPhase phase, std::string_view name, std::uint64_t id, std::string_view message,
                               std::optional<std::chrono::nanoseconds> elapsed) = 0;
};

namespace SystemLog {

// The journal sink (syslog when no journal answers). Types below `minimumType`
// are disabled; signposts are enabled when debug is.
std::shared_ptr<SystemLogSink> makeJournalSink(SystemLogType minimumType = SystemLogType::info);

// The current process-wide sink (the journal sink until replaced).
std::shared_ptr<SystemLogSink> sink();
void setSink(std::shared_ptr<SystemLogSink> sink);

} // namespace SystemLog

// A system-log handle for subsystem com.quenlark.gui and one category.
class SystemLogHandle {
public:
    explicit SystemLogHandle(LogCategory category) : m_category(category) {}
    LogCategory category() const { return m_category; }
    bool isEnabled(SystemLogType type) const;
    void write(SystemLogType type, std::string_view text) const;

private:
    LogCategory m_category;
};

} // namespace Quenlark

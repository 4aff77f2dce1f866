/*
 * Turns one logging call into a LogEntry and sends it two ways: to the system log, when a sink
 * exists and has the level enabled, and to the log file through FileLogWriter. Metadata is
 * redacted while the entry is built, so both outputs carry the same cleaned data. The macro near
 * the end defines one shared logger for each category listed under it.
 */
#include "foundation/CategoryLogger.h"

#include "foundation/FileLogWriter.h"
#include "foundation/LogEntry.h"

namespace Quenlark {

CategoryLogger::CategoryLogger(LogCategory category)
    : m_category(category), m_osLogger(std::make_shared<const SystemLogHandle>(category)) {}

void CategoryLogger::log(LogLevel level, std::string_view message, const std::optional<LogMetadata> &metadata) const {
    LogEntry entry = LogEntry::make(level, m_category, std::string(message), redactLogMetadata(metadata));

    // The system-log text (sorting and joining) is built only when enabled.
    if (auto sink = SystemLog::sink()) {
        const SystemLogType type = systemLogType(level);
        if (sink->isEnabled(m_category, type)) {
            std::string text = entry.message;
            if (auto formatted = formatLogMetadata(entry.metadata)) {
                text += ' ';
                text += *formatted;
            }
            sink->write(m_category, type, text);
        }
    }

    // Stays last: the move gives the entry away, and the system-log branch above still reads its
    // message and metadata.
    FileLogWriter::shared().appendInBackground(std::move(entry));
}

// The logger is never deleted, so the returned reference stays valid even while other statics are
// destroyed at exit.
#define QUENLARK_SHARED_LOGGER(name)                                                                                   \
    const CategoryLogger &CategoryLogger::name() {                                                                     \
        static const CategoryLogger *const shared = new CategoryLogger(LogCategory::name);                             \
        return *shared;                                                                                                \
    }

QUENLARK_SHARED_LOGGER(network)
QUENLARK_SHARED_LOGGER(ui)
QUENLARK_SHARED_LOGGER(lifecycle)
QUENLARK_SHARED_LOGGER(performance)
QUENLARK_SHARED_LOGGER(error)
QUENLARK_SHARED_LOGGER(terminal)
QUENLARK_SHARED_LOGGER(state)

#undef QUENLARK_SHARED_LOGGER

} // namespace Quenlark

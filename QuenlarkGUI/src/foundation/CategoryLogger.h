#pragma once
// CategoryLogger: the one logging call of the application. Each call builds a
// LogEntry with cleaned metadata (see redactLogMetadata), writes it to the
// system log when that level is enabled there, and hands it to the shared
// log-file writer without waiting. Callable from any thread; never fails and
// never blocks on the disk. Copies share the system-log handle.

#include "foundation/LogCategory.h"
#include "foundation/LogLevel.h"
#include "foundation/LogMetadata.h"
#include "foundation/SystemLog.h"

#include <memory>
#include <optional>
#include <string_view>

namespace Quenlark {

class CategoryLogger {
public:
    explicit CategoryLogger(LogCategory category);

    LogCategory category() const { return m_category; }
    const std::shared_ptr<const SystemLogHandle> &osLogger() const { return m_osLogger; }

    void log(LogLevel level, std::string_view message, const std::optional<LogMetadata> &metadata) const;
    void log(LogLevel level, std::string_view message) const { log(level, message, std::nullopt); }
    void log(LogLevel level, std::string_view message, const LogMetadata &metadata) const {
        log(level, message, std::optional<LogMetadata>(metadata));
    }

    // The shared loggers, one per category that has one (agent and codex have
    // none); created once on first use, never released.
    static const CategoryLogger &network();
    static const CategoryLogger &ui();
    static const CategoryLogger &lifecycle();
    static const CategoryLogger &performance();
    static const CategoryLogger &error();
    static const CategoryLogger &terminal();
    static const CategoryLogger &state();

private:
    LogCategory m_category;
    std::shared_ptr<const SystemLogHandle> m_osLogger;
};

} // namespace Quenlark

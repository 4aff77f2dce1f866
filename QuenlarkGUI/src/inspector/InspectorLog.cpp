/*
 * The category only picks one of two loggers; level, message and metadata go on to it unchanged.
 */
#include "inspector/InspectorLog.h"

#include "foundation/CategoryLogger.h"

namespace Quenlark {

void logToCategoryLogger(LogCategory category, LogLevel level, std::string_view message, const LogMetadata &metadata) {
    const CategoryLogger &logger = category == LogCategory::network ? CategoryLogger::network() : CategoryLogger::ui();
    logger.log(level, message, metadata);
}

} // namespace Quenlark

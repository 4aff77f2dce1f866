/*
 * Turns a failed condition and its source position into one error entry of the ui logger.
 */
#include "foundation/SoftAssert.h"

#include "foundation/CategoryLogger.h"

#include <string>

namespace Quenlark {

void reportSoftAssertion(std::string_view condition, std::string_view file, int line) {
    const auto slash = file.rfind('/');
    // A path without a slash is kept whole; "src/view/Row.cpp" becomes "Row.cpp".
    if (slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    std::string message = "Soft assertion failed: ";
    message.append(condition).append(" (").append(file).append(":").append(std::to_string(line)).append(")");
    CategoryLogger::ui().log(LogLevel::error, message);
}

} // namespace Quenlark

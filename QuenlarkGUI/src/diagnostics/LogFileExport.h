#pragma once
// Export of the log file: a byte-for-byte copy written beside the chosen
// target (a temporary file in its folder) and renamed over it only once the
// copy is complete, so a failed copy never destroys a file that was there.
// The copy has the log file's owner-only mode. Any thread.

#include <QString>

#include <expected>
#include <filesystem>

namespace Quenlark {

enum class LogExportStatus {
    copied,
    // The target is the log file itself: nothing was done.
    sameFile,
};

// The error is a readable description of what failed.
std::expected<LogExportStatus, QString> exportLogFile(const std::filesystem::path &logFile,
                                                      const std::filesystem::path &target);

} // namespace Quenlark

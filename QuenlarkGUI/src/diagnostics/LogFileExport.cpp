#include "diagnostics/LogFileExport.h"

#include <QFile>
#include <QSaveFile>

#include <system_error>

namespace Quenlark {

namespace {

std::filesystem::path standardised(const std::filesystem::path &path) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? path.lexically_normal() : resolved;
}

QString fileName(const std::filesystem::path &path) { return QString::fromStdString(path.string()); }

} // namespace

std::expected<LogExportStatus, QString> exportLogFile(const std::filesystem::path &logFile,
                                                      const std::filesystem::path &target) {
    if (standardised(logFile) == standardised(target))
        return LogExportStatus::sameFile;

    QFile source(fileName(logFile));
    if (!source.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("Could not read %1: %2").arg(fileName(logFile), source.errorString()));
    QSaveFile copy(fileName(target));
    if (!copy.open(QIODevice::WriteOnly))
        return std::unexpected(QStringLiteral("Could not write %1: %2").arg(fileName(target), copy.errorString()));
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    constexpr qint64 chunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray bytes = source.read(chunk);
        if (bytes.isEmpty() && source.error() != QFileDevice::NoError) {
            copy.cancelWriting();
            return std::unexpected(
                QStringLiteral("Could not read %1: %2").arg(fileName(logFile), source.errorString()));
        }
        // A short write (a full disk, a size limit) is a failure even when
        // the device reports no error of its own.
        if (copy.write(bytes) != bytes.size()) {
            const QString reason =
                copy.error() != QFileDevice::NoError ? copy.errorString() : QStringLiteral("the copy is incomplete");
            copy.cancelWriting();
            return std::unexpected(QStringLiteral("Could not write %1: %2").arg(fileName(target), reason));
        }
    }
    if (!copy.commit())
        return std::unexpected(QStringLiteral("Could not write %1: %2").arg(fileName(target), copy.errorString()));
    return LogExportStatus::copied;
}

} // namespace Quenlark

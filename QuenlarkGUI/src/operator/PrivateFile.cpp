/*
 * Fills a uniquely named temporary in the target's own folder, flushes it to disk, then renames it
 * over the target, so a reader finds either the old content or the complete new one. Once the
 * temporary exists, each failure path removes it before returning the error text.
 */
#include "operator/PrivateFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace Quenlark {

namespace {

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

std::expected<void, QString> writePrivateFile(const QString &path, const QByteArray &data) {
    const QByteArray target = QFile::encodeName(path);
    // For "/a/b.json" the template is "/a/.b.json.XXXXXX"; staying in one folder keeps the rename
    // within one filesystem. mkostemp replaces the X's in this buffer, which then holds the real
    // name.
    QByteArray temporary = QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/.") +
                                             QFileInfo(path).fileName() + QStringLiteral(".XXXXXX"));
    // mkostemp creates the file with mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errorText(errno));
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, std::size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved first, since close and unlink may overwrite errno.
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.constData());
            return std::unexpected(errorText(error));
        }
        written += n;
    }
    // Flushed before the rename, so a crash cannot leave the new name pointing at data that never
    // reached the disk.
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced || closed) {
        const int error = synced ? synced : closed;
        ::unlink(temporary.constData());
        return std::unexpected(errorText(error));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return std::unexpected(errorText(error));
    }
    return {};
}

} // namespace Quenlark

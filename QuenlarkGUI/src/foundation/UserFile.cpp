#include "foundation/UserFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quenlark {

QString UserFileError::description() const {
    switch (kind) {
    case Kind::missing: return QStringLiteral("the file does not exist");
    case Kind::notRegular: return QStringLiteral("not a regular file");
    case Kind::tooLarge: return QStringLiteral("the file is too large (%1 bytes)").arg(size);
    case Kind::unreadable:
        return QStringLiteral("the file could not be read: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    return {};
}

std::expected<QByteArray, UserFileError> readUserFile(const QString &path, qint64 maxBytes) {
    using Kind = UserFileError::Kind;
    // Non-blocking, so opening a FIFO with no writer returns at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return std::unexpected(UserFileError{Kind::missing, 0, error});
        if (error == ENXIO) // a socket, or a device without its driver
            return std::unexpected(UserFileError{Kind::notRegular, 0, error});
        return std::unexpected(UserFileError{Kind::unreadable, 0, error});
    }
    const auto fail = [fd](UserFileError error) {
        ::close(fd);
        return std::unexpected(error);
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail({Kind::unreadable, 0, errno});
    if (!S_ISREG(info.st_mode))
        return fail({Kind::notRegular, 0, 0});
    if (info.st_size > maxBytes)
        return fail({Kind::tooLarge, qint64(info.st_size), 0});
    QByteArray bytes;
    // One byte past the cap tells a file that grew since the look.
    const qint64 limit = maxBytes + 1;
    bytes.resize(qsizetype(std::min<qint64>(qint64(info.st_size) + 1, limit)));
    qint64 held = 0;
    for (;;) {
        if (held == bytes.size()) {
            if (held >= limit)
                break;
            bytes.resize(qsizetype(std::min<qint64>(held * 2 + 4096, limit)));
        }
        const ssize_t n = ::read(fd, bytes.data() + held, size_t(bytes.size() - held));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail({Kind::unreadable, 0, errno});
        if (n == 0)
            break;
        held += n;
    }
    ::close(fd);
    if (held > maxBytes)
        return std::unexpected(UserFileError{Kind::tooLarge, held, 0});
    bytes.truncate(qsizetype(held));
    return bytes;
}

} // namespace Quenlark

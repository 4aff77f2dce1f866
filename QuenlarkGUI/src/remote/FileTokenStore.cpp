/*
 * Keeps one token document on disk through POSIX calls, so that file modes, link handling and
 * error codes are under direct control. Loading opens the file, checks the open descriptor, reads
 * a bounded amount and decodes it with TokenJSON. Saving encodes first, prepares the directory,
 * fills a temporary file beside the target and renames it into place. The coroutines at the end
 * never suspend; they return what the synchronous forms return, and the only state is the path.
 */
#include "remote/FileTokenStore.h"

#include "remote/TokenJSON.h"

#include "foundation/CategoryLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quenlark {

namespace {
// Upper bound for a document in loadNow(): 65536 bytes are still decoded, 65537 are refused.
constexpr qint64 maxDocumentBytes = 64 * 1024;

// Creates the directory (and its parents) and makes sure it is a real
// directory of ours with mode 0700; errno on failure.
int ensurePrivateDirectory(const QString &directory) {
    // mkpath() also succeeds when the directory already exists. A failure must yield a non-zero
    // code because the caller reads 0 as success, so EACCES stands in when errno is 0.
    if (!QDir().mkpath(directory))
        return errno ? errno : EACCES;
    const QByteArray path = QFile::encodeName(directory);
    struct stat info {};
    // lstat() describes a symbolic link itself, not its target, so a link in place of the
    // directory fails the S_ISDIR test below.
    if (lstat(path.constData(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return EPERM;
    // Runs only after the type and owner checks, so the mode is changed on our own directory
    // alone; 0755, for example, becomes 0700.
    if ((info.st_mode & 0777) != 0700 && chmod(path.constData(), 0700) != 0)
        return errno;
    return 0;
}
} // namespace

FileTokenStore::FileTokenStore(QString path) : m_path(std::move(path)) {}

QString FileTokenStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/quenlark/tokens.json");
}

std::expected<std::optional<OAuth2Tokens>, TokenStoreError> FileTokenStore::loadNow() const {
    const QByteArray path = QFile::encodeName(m_path);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and
    // O_NONBLOCK keeps it from hanging on a FIFO that has no writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // A missing file means that no tokens are stored, which is a successful empty result;
        // other open errors are failures.
        if (errno == ENOENT)
            return std::optional<OAuth2Tokens>();
        return std::unexpected(TokenStoreError::readFailed(errno));
    }
    // Tokens are secrets: a file that others may read is made private again
    // before it is used (as SSH insists on its keys), and one that cannot be
    // is not used.
    struct stat info {};
    // Examining the descriptor instead of the path ties the checks to the very file that is read
    // below, even if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
        ::close(fd);
        return std::unexpected(TokenStoreError::readFailed(error));
    }
    // The mask selects the group and other bits: 0644 gives 044 and is corrected, 0600 gives 0 and
    // passes.
    if ((info.st_mode & 077) != 0) {
        if (::fchmod(fd, 0600) != 0) {
            const int error = errno;
            ::close(fd);
            CategoryLogger::state().log(LogLevel::warning,
                                        "Token file is readable by others and could not be made private; not used",
                                        LogMetadata{{"path", m_path.toStdString()}});
            return std::unexpected(TokenStoreError::readFailed(error));
        }
        CategoryLogger::state().log(LogLevel::warning, "Token file was readable by others; set back to mode 0600",
                                    LogMetadata{{"path", m_path.toStdString()}});
    }
    QByteArray document;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(TokenStoreError::readFailed(error));
        }
        if (n == 0)
            break;
        document.append(buffer, n);
        // Stops as soon as the limit is passed, so a huge file is never read whole; the excess is
        // at most one buffer. The size test after the close turns this into a decoding failure.
        if (document.size() > maxDocumentBytes)
            break;
    }
    ::close(fd);
    if (document.size() > maxDocumentBytes)
        return std::unexpected(TokenStoreError::decodingFailed());
    auto tokens = TokenJSON::decode(document);
    if (!tokens)
        return std::unexpected(tokens.error());
    return std::optional<OAuth2Tokens>(*tokens);
}

std::expected<OAuth2Tokens, TokenStoreError> FileTokenStore::saveNow(const OAuth2Tokens &tokens) const {
    // Encoding comes before any change on disk, so a set that cannot be encoded leaves the stored
    // document as it was.
    auto document = TokenJSON::encode(tokens);
    if (!document)
        return std::unexpected(document.error());
    if (const int error = ensurePrivateDirectory(QFileInfo(m_path).absolutePath()))
        return std::unexpected(TokenStoreError::writeFailed(error));
    const QByteArray path = QFile::encodeName(m_path);
    // The temporary file sits in the target's directory because rename() replaces atomically only
    // within one file system. A leftover from an interrupted save is unlinked first, else O_EXCL
    // would refuse to create the file.
    const QByteArray temporary = path + ".tmp";
    ::unlink(temporary.constData());
    // The mode is given at creation, so the tokens are at no moment readable by others.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::unexpected(TokenStoreError::writeFailed(errno));
    const char *data = document->constData();
    qsizetype left = document->size();
    // write() may take only part of the data: if it accepts 200 of 300 bytes, the next round sends
    // the remaining 100.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.constData());
            return std::unexpected(TokenStoreError::writeFailed(error));
        }
        data += n;
        left -= n;
    }
    // The order matters: the rename happens only once the data is flushed and the close has
    // succeeded, so until then the old document stays under its name.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.constData(), path.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return std::unexpected(TokenStoreError::writeFailed(error));
    }
    return tokens;
}

std::expected<void, TokenStoreError> FileTokenStore::clearNow() const {
    const QByteArray path = QFile::encodeName(m_path);
    // A file that is already gone counts as cleared, so clearing twice succeeds.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return std::unexpected(TokenStoreError::deleteFailed(errno));
    return {};
}

QCoro::Task<std::expected<std::optional<OAuth2Tokens>, TokenStoreError>> FileTokenStore::load() { co_return loadNow(); }

QCoro::Task<std::expected<OAuth2Tokens, TokenStoreError>> FileTokenStore::save(OAuth2Tokens tokens) {
    co_return saveNow(tokens);
}

QCoro::Task<std::expected<void, TokenStoreError>> FileTokenStore::clear() { co_return clearNow(); }

} // namespace Quenlark

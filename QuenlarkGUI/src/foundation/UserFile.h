#pragma once
// Reading a file that the user or another program can replace while the
// application runs (settings, the session file, markdown shown in a surface).
// Only a regular file is read: the path is opened without blocking and looked
// at before anything is read, so a FIFO, a device or a directory in its place
// is refused at once instead of holding the reading thread. A file larger
// than the caller's cap is refused from its size alone, and a file that grows
// while it is read is cut off one byte past the cap and refused too. Symbolic
// links are followed (a settings file kept elsewhere is common). Any thread.

#include <QByteArray>
#include <QString>

#include <expected>

namespace Quenlark {

struct UserFileError {
    enum class Kind {
        missing,    // nothing at the path
        notRegular, // a FIFO, device, socket or directory
        tooLarge,   // more than the cap
        unreadable, // open or read failed
    };
    Kind kind = Kind::missing;
    qint64 size = 0; // tooLarge: the size seen (at least cap + 1)
    int error = 0;   // unreadable: errno
    bool operator==(const UserFileError &) const = default;
    // One line for the log: what was refused and why.
    QString description() const;
};

std::expected<QByteArray, UserFileError> readUserFile(const QString &path, qint64 maxBytes);

inline constexpr qint64 mebibytes(qint64 n) { return n * 1024 * 1024; }

} // namespace Quenlark

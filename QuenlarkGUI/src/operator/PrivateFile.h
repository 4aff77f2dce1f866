#pragma once
// Writing a file only its owner may read: the bytes go to a temporary file
// made with mode 0600 beside the target, which then replaces the target, so
// the file is never readable by others and a failed write leaves nothing
// behind. Any thread.

#include <QByteArray>
#include <QString>

#include <expected>

namespace Quenlark {

// The failure is the system's description of the error.
std::expected<void, QString> writePrivateFile(const QString &path, const QByteArray &data);

} // namespace Quenlark

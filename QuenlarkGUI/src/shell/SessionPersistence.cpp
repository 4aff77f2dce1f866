#include "shell/SessionPersistence.h"
#include "shell/SessionFileText.h"

#include "foundation/CategoryLogger.h"
#include "foundation/UserFile.h"
#include "gateway/ProjectFiles.h"
#include "shell/WorkspaceRecents.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quenlark {

std::unique_ptr<SessionPersistence> SessionPersistence::open(const std::string &rawPath) {
    const QString path = expandTilde(QString::fromStdString(rawPath));
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent)) {
        CategoryLogger::ui().log(
            LogLevel::warning, "Failed to create session persistence directory",
            LogMetadata{{"path", path.toStdString()}, {"error", "cannot create directory " + parent.toStdString()}});
        return nullptr;
    }
    return std::unique_ptr<SessionPersistence>(new SessionPersistence(path.toStdString()));
}

std::map<std::string, std::string> SessionPersistence::read(FileState *state) {
    *state = FileState::missing;
    // Something other than a regular file of at most 64 MiB is not read (nor
    // waited on); like a file that does not parse, it is kept aside by the
    // next write.
    auto read = readUserFile(QString::fromStdString(m_path), maxFileBytes);
    if (!read) {
        using Kind = UserFileError::Kind;
        if (read.error().kind == Kind::notRegular || read.error().kind == Kind::tooLarge) {
            *state = FileState::corrupt;
            CategoryLogger::ui().log(
                LogLevel::warning, "Session persistence file was not read",
                LogMetadata{{"path", m_path}, {"reason", read.error().description().toStdString()}});
        }
        return {};
    }
    auto members = parseSessionFileText(*read);
    if (!members) {
        *state = FileState::corrupt;
        return {};
    }
    *state = read->trimmed().isEmpty() ? FileState::missing : FileState::valid;
    return std::move(*members);
}

std::string SessionPersistence::value(const std::string &key) {
    std::lock_guard lock(m_lock);
    FileState state{};
    const auto members = read(&state);
    const auto it = members.find(key);
    return it == members.end() ? std::string("[]") : it->second;
}

std::expected<void, CallError> SessionPersistence::setValue(const std::string &key, const std::string &value) {
    std::lock_guard lock(m_lock);
    FileState state{};
    auto members = read(&state);
    if (state == FileState::corrupt) {
        // Keep what cannot be read: it may hold every workspace's tabs.
        const std::string stamp =
            timestamp ? timestamp() : QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss").toStdString();
        const std::string aside = m_path + ".corrupt-" + stamp;
        if (::rename(m_path.c_str(), aside.c_str()) == 0)
            CategoryLogger::ui().log(LogLevel::warning, "Session persistence file was unreadable and was kept aside",
                                     LogMetadata{{"path", m_path}, {"kept_as", aside}});
    }
    members[key] = value;
    QJsonObject object;
    for (const auto &[k, v] : members)
        object.insert(QString::fromStdString(k), QString::fromStdString(v));
    const QByteArray data = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The atomic write keeps the mode of the file it replaces: create it
    // private first, so session data is never readable by others.
    if (const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600); fd >= 0)
        ::close(fd);
    ::chmod(m_path.c_str(), 0600);
    return writeFileAtomically(m_path, data.toStdString());
}

} // namespace Quenlark

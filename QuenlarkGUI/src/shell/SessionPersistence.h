#pragma once
// SessionPersistence: the key-value store of strings in which each window's
// session store keeps its open tabs, keyed by working directory. The file
// ("app.sqlite" by name) holds one JSON object of strings, rewritten whole
// and atomically (mode 0600), so a crash mid-write leaves the old file. A
// file that does not parse is kept aside as "<file>.corrupt-<time>" before
// the next write replaces it, and so is anything but a regular file of at
// most 64 MiB (never waited on). Every call holds the object's lock for its
// whole read or read-modify-write; the single running instance of the
// application is the only writer of the file.

#include "gateway/CallError.h"

#include <QtGlobal>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Quenlark {

class SessionPersistence {
public:
    static constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

    // Expands "~" and creates the parent directory; none (with a warning)
    // when the directory cannot be created.
    static std::unique_ptr<SessionPersistence> open(const std::string &path);

    SessionPersistence(const SessionPersistence &) = delete;
    SessionPersistence &operator=(const SessionPersistence &) = delete;

    const std::string &path() const { return m_path; }

    // The value under `key`; "[]" when there is none or the file is unreadable.
    std::string value(const std::string &key);
    // Sets one member and rewrites the file; an encode or write failure is
    // returned and the old file stays.
    std::expected<void, CallError> setValue(const std::string &key, const std::string &value);

    // The clock of the ".corrupt-<time>" suffix (tests fix it).
    std::function<std::string()> timestamp;

private:
    explicit SessionPersistence(std::string path) : m_path(std::move(path)) {}

    enum class FileState { missing, valid, corrupt };
    std::map<std::string, std::string> read(FileState *state);

    std::string m_path;
    std::mutex m_lock;
};

} // namespace Quenlark

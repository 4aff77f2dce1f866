#include "shell/SessionTabFile.h"

#include "shell/AppModel.h"

#include "notifications/SaveFailureNotice.h"

namespace Quenlark {

namespace {

class SessionPersistenceTabStorage final : public SessionTabStorage {
public:
    explicit SessionPersistenceTabStorage(std::unique_ptr<SessionPersistence> file) : m_file(std::move(file)) {}
    std::string value(const std::string &key) override { return m_file->value(key); }
    std::expected<void, std::string> setValue(const std::string &key, const std::string &value) override {
        if (auto written = m_file->setValue(key, value); !written)
            return std::unexpected(written.error().description());
        return {};
    }

private:
    std::unique_ptr<SessionPersistence> m_file;
};

// Tells the user when the session file cannot be written (a full disk):
// the next change writes it again.
class ReportingTabStorage final : public SessionTabStorage {
public:
    ReportingTabStorage(std::shared_ptr<SessionTabStorage> storage, AppNotifications *notifications)
        : m_storage(std::move(storage)), m_notice(notifications, QStringLiteral("Session")) {}
    std::string value(const std::string &key) override { return m_storage->value(key); }
    std::expected<void, std::string> setValue(const std::string &key, const std::string &value) override {
        auto written = m_storage->setValue(key, value);
        if (written)
            m_notice.succeeded();
        else
            m_notice.failed(QString::fromStdString(written.error()));
        return written;
    }

private:
    std::shared_ptr<SessionTabStorage> m_storage;
    SaveFailureNotice m_notice;
};

} // namespace

std::shared_ptr<SessionTabStorage> sessionStorageReportingFailures(std::shared_ptr<SessionTabStorage> storage,
                                                                   AppNotifications *notifications) {
    if (!storage)
        return nullptr;
    return std::make_shared<ReportingTabStorage>(std::move(storage), notifications);
}

std::shared_ptr<SessionTabStorage> applicationSessionTabStorage() {
    static std::weak_ptr<SessionTabStorage> shared;
    if (auto storage = shared.lock())
        return storage;
    const auto path = appSupportDatabasePath(std::nullopt, startupEnvironment());
    auto file = path ? SessionPersistence::open(*path) : nullptr;
    if (!file)
        return nullptr;
    auto storage = std::make_shared<SessionPersistenceTabStorage>(std::move(file));
    shared = storage;
    return storage;
}

} // namespace Quenlark

#include "shell/SessionTabFile.h"

#include "shell/AppModel.h"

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

} // namespace

std::shared_ptr<SessionTabStorage> applicationSessionTabStorage() {
    static std::weak_ptr<SessionTabStorage> shared;
    if (auto storage = shared.lock())
        return storage;
    const auto path = appSupportDatabasePath(std::nullopt, processEnvironment());
    auto file = path ? SessionPersistence::open(*path) : nullptr;
    if (!file)
        return nullptr;
    auto storage = std::make_shared<SessionPersistenceTabStorage>(std::move(file));
    shared = storage;
    return storage;
}

} // namespace Quenlark

#include "workspaces/SessionTabPersistence.h"

#include "foundation/CategoryLogger.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace Quenlark {

SessionTabPersistence::SessionTabPersistence(Settings settings, std::function<std::string()> text)
    : m_settings(std::move(settings)), m_text(std::move(text)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { write(); });
}

bool SessionTabPersistence::disabledBy(const Environment &environment) {
    const auto disable = environment.find("QUENLARK_SESSION_PERSISTENCE_DISABLE");
    return disable != environment.end() && disable->second == "1";
}

PersistedSessionRead SessionTabPersistence::load() {
    if (m_settings.disabled || !m_settings.storage)
        return {};
    auto read = readPersistedSessions(m_settings.storage->value(m_settings.key));
    for (const auto &rejected : read.rejected)
        CategoryLogger::ui().log(LogLevel::warning, "Failed to decode persisted sessions",
                                 LogMetadata{{"workspace", m_settings.key}, {"error", rejected.error}});
    keepUnreadableEntries(read.rejected);
    read.rejected.clear();
    return read;
}

// Entries that did not load would be gone with the next save; their texts are
// kept under a key of their own, so nothing typed into a tab is lost silently.
void SessionTabPersistence::keepUnreadableEntries(const std::vector<PersistedSessionRead::Rejected> &rejected) {
    if (rejected.empty())
        return;
    const std::string key = unreadableSessionsKey(m_settings.key);
    auto kept = nlohmann::json::parse(m_settings.storage->value(key), nullptr, false);
    if (!kept.is_array())
        kept = nlohmann::json::array();
    for (const auto &entry : rejected)
        if (std::ranges::find(kept, nlohmann::json(entry.text)) == kept.end())
            kept.push_back(entry.text);
    if (auto written =
            m_settings.storage->setValue(key, kept.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        !written)
        CategoryLogger::ui().log(LogLevel::warning, "Failed to persist sessions",
                                 LogMetadata{{"workspace", m_settings.key}, {"error", written.error()}});
}

void SessionTabPersistence::scheduleSave() {
    if (m_settings.disabled || !m_settings.storage)
        return;
    // A tab that retitles itself all the time cannot hold back the save of the others.
    const auto now = std::chrono::steady_clock::now();
    if (!m_timer.isActive() || !m_firstUnsavedChange)
        m_firstUnsavedChange = now;
    const auto deadline = *m_firstUnsavedChange + m_settings.maxSaveDelay;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    m_timer.start(std::clamp(left, std::chrono::milliseconds(0), m_settings.saveDelay));
}

void SessionTabPersistence::saveNow() {
    if (m_settings.disabled)
        return;
    m_timer.stop();
    write();
}

void SessionTabPersistence::write() {
    if (m_settings.disabled || !m_settings.storage)
        return;
    m_timer.stop();
    m_firstUnsavedChange.reset();
    const std::string text = m_text();
    if (auto written = m_settings.storage->setValue(m_settings.key, text); !written) {
        CategoryLogger::ui().log(LogLevel::warning, "Failed to persist sessions",
                                 LogMetadata{{"workspace", m_settings.key}, {"error", written.error()}});
        return;
    }
    if (m_settings.onWrite)
        m_settings.onWrite(text);
}

} // namespace Quenlark

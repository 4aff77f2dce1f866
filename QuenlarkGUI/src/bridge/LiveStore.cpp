/*
 * Holds the published refresh time and error; an equal value signals nothing, and a changed one is
 * stored before the signal, so handlers already read the new value.
 */
#include "bridge/LiveStore.h"

namespace Quenlark {

LiveStore::LiveStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent)
    : QObject(parent), m_session(std::move(session)) {}

void LiveStore::setLastRefreshedAt(std::optional<QDateTime> value) {
    if (m_lastRefreshedAt == value)
        return;
    m_lastRefreshedAt = std::move(value);
    emit lastRefreshedAtChanged();
}

void LiveStore::setLastError(std::optional<std::string> value) {
    if (m_lastError == value)
        return;
    m_lastError = std::move(value);
    emit lastErrorChanged();
}

} // namespace Quenlark

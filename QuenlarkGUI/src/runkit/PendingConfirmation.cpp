#include "runkit/PendingConfirmation.h"

#include <utility>

namespace Quenlark {

QString PendingConfirmation::message(const QString &otherwise) const {
    return m_pending ? m_pending->message : otherwise;
}

bool PendingConfirmation::set(RunConfirmation confirmation) {
    if (m_pending == confirmation)
        return false;
    m_pending = std::move(confirmation);
    return true;
}

std::optional<RunConfirmation> PendingConfirmation::take() { return std::exchange(m_pending, std::nullopt); }

bool PendingConfirmation::clear() {
    if (!m_pending)
        return false;
    m_pending.reset();
    return true;
}

} // namespace Quenlark

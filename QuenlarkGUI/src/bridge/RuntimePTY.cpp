/*
 * Forwards writes and resizes to the core's terminal while it is attached. Each call holds the
 * lock across the core call, so detach() can't release the terminal in the middle of one.
 */
#include "bridge/RuntimePTY.h"

#include "bridge/RuntimeSession.h"

#include <quenlark_core.h>

namespace Quenlark {

// The handle is read once and kept, so handle() needs no lock and still answers after detach().
RuntimePTY::RuntimePTY(quenlark_core_pty *raw, std::shared_ptr<RuntimeSession> owner)
    : m_handle(quenlark_core_pty_handle(raw)), m_raw(raw), m_owner(std::move(owner)) {}

RuntimePTY::~RuntimePTY() { detach(); }

bool RuntimePTY::isAttached() const {
    std::lock_guard guard(m_lock);
    return m_raw != nullptr;
}

std::expected<void, QuenlarkRuntimeError> RuntimePTY::write(std::string_view bytes) {
    std::lock_guard guard(m_lock);
    // Nothing to send counts as success, as does a detached terminal.
    if (!m_raw || bytes.empty())
        return {};
    quenlark_core_error error =
        quenlark_core_pty_write(m_raw, reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    if (error.code != 0)
        return std::unexpected(QuenlarkRuntimeError::fromRecord(error, "pty_write failed"));
    if (error.message)
        quenlark_core_error_free(error);
    return {};
}

std::expected<void, QuenlarkRuntimeError> RuntimePTY::resize(std::uint16_t columns, std::uint16_t rows) {
    std::lock_guard guard(m_lock);
    if (!m_raw)
        return {};
    quenlark_core_error error = quenlark_core_pty_resize(m_raw, columns, rows);
    if (error.code != 0)
        return std::unexpected(QuenlarkRuntimeError::fromRecord(error, "pty_resize failed"));
    if (error.message)
        quenlark_core_error_free(error);
    return {};
}

// Takes the pointer and the owner out under the lock, then calls the core without it. Of two
// concurrent calls only one gets a non-null pointer, so the core is told once.
void RuntimePTY::detach() {
    quenlark_core_pty *raw = nullptr;
    std::shared_ptr<RuntimeSession> owner;
    {
        std::lock_guard guard(m_lock);
        raw = m_raw;
        owner = std::move(m_owner);
        m_raw = nullptr;
        m_owner.reset();
    }
    if (raw)
        quenlark_core_detach_pty(raw);
    owner.reset(); // only after the core has let go of the terminal
}

} // namespace Quenlark

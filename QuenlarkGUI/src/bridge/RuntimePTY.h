#pragma once
// RuntimePTY: one attached remote terminal. Writes and resizes are serialised
// with each other and with detach; a detached terminal ignores them. Holds its
// session until detached, so the core session outlives the terminal.

#include "bridge/RuntimePTYHandle.h"

#include <memory>
#include <mutex>

struct quenlark_core_pty;

namespace Quenlark {

class RuntimeSession;

class RuntimePTY final : public RuntimePTYHandle {
public:
    RuntimePTY(quenlark_core_pty *raw, std::shared_ptr<RuntimeSession> owner);
    ~RuntimePTY() override;
    RuntimePTY(const RuntimePTY &) = delete;
    RuntimePTY &operator=(const RuntimePTY &) = delete;

    std::uint64_t handle() const override { return m_handle; }
    std::expected<void, QuenlarkRuntimeError> write(std::string_view bytes) override;
    std::expected<void, QuenlarkRuntimeError> resize(std::uint16_t columns, std::uint16_t rows) override;
    // Detaches once; later calls do nothing.
    void detach() override;
    bool isAttached() const;

private:
    const std::uint64_t m_handle;
    mutable std::mutex m_lock; // guards m_raw and m_owner
    quenlark_core_pty *m_raw;
    std::shared_ptr<RuntimeSession> m_owner;
};

} // namespace Quenlark

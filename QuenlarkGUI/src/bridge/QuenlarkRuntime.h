#pragma once
// QuenlarkRuntime: owns the core handle and answers the core's requests for
// credentials through its ProviderBox. Shared by the sessions connected
// through it; every session must be released before the runtime.

#include "bridge/ProviderBox.h"
#include "bridge/QuenlarkRuntimeError.h"

#include <expected>
#include <memory>

struct quenlark_core;

namespace Quenlark {

class QuenlarkRuntime {
public:
    using Provider = ProviderBox::Provider;

    // Who decides whether remote mode may start: the core (its
    // QUENLARK_REMOTE_SANDBOX_ENABLED variable), or the caller, who has.
    enum class RemoteGate { core, decidedByCaller };

    // Creates the core handle (quenlark_core_new). Fails with the core's code
    // and message, or "quenlark_core_new failed".
    static std::expected<std::shared_ptr<QuenlarkRuntime>, QuenlarkRuntimeError>
    create(Provider provider, RemoteGate gate = RemoteGate::core);

    ~QuenlarkRuntime();
    QuenlarkRuntime(const QuenlarkRuntime &) = delete;
    QuenlarkRuntime &operator=(const QuenlarkRuntime &) = delete;

    // The core handle; null only when construction failed.
    quenlark_core *handle() const { return m_handle; }
    const ProviderBox &providerBox() const { return *m_providerBox; }

private:
    explicit QuenlarkRuntime(Provider provider);

    // Declared first so that it is destroyed after the core handle is freed.
    std::unique_ptr<ProviderBox> m_providerBox;
    quenlark_core *m_handle = nullptr;
};

} // namespace Quenlark

/*
 * Creates the core handle with a ProviderBox behind its credentials callback, and frees the handle
 * before the box, whose address the core holds.
 */
#include "bridge/QuenlarkRuntime.h"

#include <quenlark_core.h>

namespace Quenlark {

QuenlarkRuntime::QuenlarkRuntime(Provider provider)
    : m_providerBox(std::make_unique<ProviderBox>(std::move(provider))) {}

QuenlarkRuntime::~QuenlarkRuntime() {
    if (m_handle)
        quenlark_core_free(m_handle);
}

std::expected<std::shared_ptr<QuenlarkRuntime>, QuenlarkRuntimeError> QuenlarkRuntime::create(Provider provider,
                                                                                              RemoteGate gate) {
    // Built before the handle exists, so a failed creation still runs the destructor, which skips
    // the null handle.
    std::shared_ptr<QuenlarkRuntime> runtime(new QuenlarkRuntime(std::move(provider)));
    quenlark_core_error error{0, nullptr};
    auto *create = gate == RemoteGate::decidedByCaller ? &quenlark_core_new_enabled : &quenlark_core_new;
    runtime->m_handle = create(&ProviderBox::provideCredentials, runtime->m_providerBox.get(), &error);
    // fromRecord also frees the record's message, so this path must not free it again.
    if (!runtime->m_handle)
        return std::unexpected(QuenlarkRuntimeError::fromRecord(error, "quenlark_core_new failed"));
    if (error.message) // success with a message: still release it
        quenlark_core_error_free(error);
    return runtime;
}

} // namespace Quenlark

#pragma once
// RuntimePTYSessionProviding: what the remote terminal transport uses of a
// session: attaching terminals and listening to their events.

#include "bridge/QuenlarkRuntimeError.h"
#include "bridge/RuntimeEvent.h"
#include "bridge/RuntimePTYHandle.h"

#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace Quenlark {

class RuntimePTYSessionProviding {
public:
    using EventHandler = std::function<void(const RuntimeEvent &)>;

    virtual ~RuntimePTYSessionProviding() = default;
    virtual std::expected<std::shared_ptr<RuntimePTYHandle>, QuenlarkRuntimeError>
    attachPTY(const std::string &remoteSessionId) = 0;
    virtual QUuid addEventListener(EventHandler handler) = 0;
    virtual void removeEventListener(const QUuid &token) = 0;
};

} // namespace Quenlark

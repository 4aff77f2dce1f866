#include "core/SessionHandle.h"

#include "core/Session.h"

#include <cassert>
#include <cstdlib>
#include <utility>

namespace quenlark::core {

namespace {
Session *acquire(quenlark_core_session *handle, bool respectClosing) {
    if (handle->count.fetch_add(1) == 0)
        return nullptr; // already on its way to destruction: touch it no further
    Session *session = nullptr;
    if (!respectClosing || !handle->closing.load()) {
        std::lock_guard lock(handle->mutex);
        session = handle->session;
    }
    if (!session)
        releaseSession(handle);
    return session;
}
} // namespace

Session *acquireSession(quenlark_core_session *handle) { return acquire(handle, true); }

Session *acquireSessionEvenIfClosing(quenlark_core_session *handle) { return acquire(handle, false); }

void releaseSession(quenlark_core_session *handle) {
    const int64_t previous = handle->count.fetch_sub(1);
    if (previous < 1)
        std::abort(); // a reference was released twice: the handle's state is corrupt
    if (previous != 1)
        return;
    Session *session = nullptr;
    {
        std::lock_guard lock(handle->mutex);
        session = std::exchange(handle->session, nullptr);
    }
    if (session) {
        session->handle = nullptr; // the core must not reach this handle once it is freed
        Session::destroy(session);
    }
    delete handle;
}

} // namespace quenlark::core

/*
 * Sends each line to the installed sink, or to syslog when none is set.
 */
#include "bridge/StoreSystemLog.h"

#include <mutex>
#include <syslog.h>

namespace Quenlark {

namespace {

std::mutex &sinkLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(const std::string &)> &sink() {
    static std::function<void(const std::string &)> current;
    return current;
}

} // namespace

void storeSystemLog(const std::string &line) {
    std::function<void(const std::string &)> current;
    {
        // Copying under the lock and calling after it is released lets a sink log or replace
        // itself without deadlocking on this non-recursive mutex.
        std::lock_guard guard(sinkLock());
        current = sink();
    }
    if (current)
        current(line);
    else
        syslog(LOG_NOTICE, "%s", line.c_str());
}

void setStoreSystemLogSink(std::function<void(const std::string &)> newSink) {
    std::lock_guard guard(sinkLock());
    sink() = std::move(newSink);
}

} // namespace Quenlark

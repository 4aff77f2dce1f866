#pragma once
// storeSystemLog: the plain, unstructured lines that the store hub and the
// agent sessions store write to the system log (syslog). Tests may install a
// sink that sees each line instead.

#include <functional>
#include <string>

namespace Quenlark {

void storeSystemLog(const std::string &line);
// Replaces the destination of the lines; an empty function restores syslog.
void setStoreSystemLogSink(std::function<void(const std::string &)> sink);

} // namespace Quenlark

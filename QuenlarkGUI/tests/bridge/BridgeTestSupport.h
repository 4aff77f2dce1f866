#pragma once
// Shared helpers of the bridge tests: a scripted StoreRuntimeSession, waits
// on a condition with a deadline, and a runner for write coroutines.

#include "bridge/QuenlarkStore.h"
#include "support/FakeStoreSession.h"

#include <QCoreApplication>

#include <condition_variable>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Quenlark;

// Processes events until `condition` holds or `timeout` passes; the result of
// the last check.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Lets already posted main-thread work run.
void drainMainQueue();

// Starts a write coroutine and keeps its result once it resumes.
struct WriteProbe {
    std::optional<QuenlarkStore::WriteResult> result;
    bool done() const { return result.has_value(); }
};
std::shared_ptr<WriteProbe> startWrite(QuenlarkStore &hub, ActionRequest request, std::optional<std::string> echoTable);

// Captures the lines of the store system log while alive.
class SystemLogCapture {
public:
    SystemLogCapture();
    ~SystemLogCapture();
    std::vector<std::string> lines() const;

private:
    std::shared_ptr<std::pair<std::mutex, std::vector<std::string>>> m_lines;
};

// `prefix` followed by the number ("r" and 7 give "r7").
inline std::string numbered(const char *prefix, long long number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// The stand-in tools of the application window test: the `quenlark` and
// `pellory` stand-ins on the tools' path, and the `quenlark` stand-in as the
// engine runtime, which serves the live run's dev-tools stream.

#include "gateway/GatewayTestSupport.h"
#include "gateway/RuntimeDispatcher.h"

#include <memory>

namespace appwindowtest {

namespace {
std::unique_ptr<gatewaytest::StandinTools> g_tools;
} // namespace

std::string useStandinTools() {
    g_tools = std::make_unique<gatewaytest::StandinTools>();
    Quenlark::useEngineRuntime(g_tools->binDirectory() + "/quenlark");
    return g_tools->logPath();
}

void dropStandinTools() {
    Quenlark::useEngineRuntime(std::nullopt);
    g_tools.reset();
}

} // namespace appwindowtest

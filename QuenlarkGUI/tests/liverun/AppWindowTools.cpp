// The stand-in tools of the application window test, apart from the shell's
// headers (the process area and the shell each name an Environment type).

#include "gateway/GatewayTestSupport.h"

#include <memory>

namespace appwindowtest {

namespace {
std::unique_ptr<gatewaytest::StandinTools> g_tools;
} // namespace

std::string useStandinTools() {
    g_tools = std::make_unique<gatewaytest::StandinTools>();
    return g_tools->logPath();
}

void dropStandinTools() { g_tools.reset(); }

} // namespace appwindowtest

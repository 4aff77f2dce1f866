// The remote-mode controller's reading of the test environment's workspace
// list from the service.
#include "remote/E2EWorkspaceList.h"

#include <cstddef>
#include <cstdint>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    (void)decodeE2EWorkspaces(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}

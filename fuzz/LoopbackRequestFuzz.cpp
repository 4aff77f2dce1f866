// The loopback sign-in server's reading of what a local client sent: the
// request so far (first byte: bit 0 says whether the client has finished
// sending) classified against the expected callback path.
#include "remote/LoopbackCallbackServer.h"

#include <cstddef>
#include <cstdint>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray received(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    (void)classifyLoopbackRequest(received, QStringLiteral("/callback"), (data[0] & 1) != 0);
    return 0;
}

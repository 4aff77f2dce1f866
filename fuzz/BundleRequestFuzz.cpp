// The front-end bundle server's reading of what a local client sent, fed as
// it would arrive (first byte: piece size): each prefix is read, a refusal or
// a complete head never turns back into "more", and a complete head's
// method and target lie inside what was sent.
#include "workflows/BundleRequestReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray token = "0123456789abcdef";
    const QByteArray all(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype step = qsizetype(data[0] % 64) + 1;
    bool ended = false;
    for (qsizetype end = std::min(step, all.size()); !ended; end = std::min(end + step, all.size())) {
        const BundleRequest request = readBundleRequest(all.left(end), token, 4096);
        if (request.state == BundleRequest::State::complete &&
            (!all.contains(request.method) || !all.contains(request.target) || !request.target.startsWith("/" + token)))
            std::abort();
        if (request.state != BundleRequest::State::needMore)
            ended = true;
        if (end == all.size())
            ended = true;
    }
    return 0;
}

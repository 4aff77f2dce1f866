#include "transport/Message.h"

namespace quenlark::transport {

WriteAck makeWriteAck(uint64_t futureId, uint16_t status, std::string body) {
    return WriteAck{futureId, std::move(body), status, status >= 200 && status <= 299};
}

} // namespace quenlark::transport

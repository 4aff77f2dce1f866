#include "transport/Message.h"

namespace quenlark::transport {

RowText::RowText(std::string text) {
    auto owned = std::make_shared<const std::string>(std::move(text));
    m_text = *owned;
    m_store = std::move(owned);
}

WriteAck makeWriteAck(uint64_t futureId, uint16_t status, std::string body) {
    return WriteAck{futureId, std::move(body), status, status >= 200 && status <= 299};
}

} // namespace quenlark::transport

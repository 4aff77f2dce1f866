#include "transport/ShapeSink.h"

#include <new>
#include <string>

namespace quenlark::transport {

bool ShapeSink::upsert(std::string_view shape, std::string_view pk, RowText row) {
    try {
        m_push(RowUpsert{m_stream, std::string(shape), std::string(pk), std::move(row)});
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool ShapeSink::remove(std::string_view shape, std::string_view pk) {
    try {
        m_push(RowDelete{std::string(shape), std::string(pk)});
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool ShapeSink::cursor(std::string_view shape, std::string_view handle, std::string_view offset) {
    try {
        m_push(Cursor{m_stream, std::string(shape), std::string(handle), std::string(offset)});
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool ShapeSink::mustRefetch(std::string_view shape) {
    try {
        m_push(MustRefetch{m_stream, std::string(shape)});
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void ShapeSink::authExpired() { m_push(AuthExpired{}); }

} // namespace quenlark::transport

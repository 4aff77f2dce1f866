#pragma once

// Decoding of a JSON array of model values: every element is decoded with the
// model's own decoder under its list position, and the first element that
// fails fails the whole list.

#include "foundation/DecodingError.h"
#include "foundation/JSONValue.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <vector>

namespace Quenlark {

template <typename T>
std::expected<std::vector<T>, DecodingError> decodeModelList(const nlohmann::json &json, const CodingPath &path = {}) {
    if (!json.is_array())
        return std::unexpected(DecodingError::typeMismatch(path, "Array", jsonTypeNameOf(json)));
    std::vector<T> values;
    values.reserve(json.size());
    int position = 0;
    for (const nlohmann::json &element : json) {
        auto value = T::decode(element, appendingIndex(path, position));
        if (!value)
            return std::unexpected(std::move(value.error()));
        values.push_back(std::move(*value));
        ++position;
    }
    return values;
}

template <typename T> nlohmann::json encodeModelList(const std::vector<T> &values) {
    nlohmann::json list = nlohmann::json::array();
    for (const T &value : values)
        list.push_back(value.encode());
    return list;
}

} // namespace Quenlark

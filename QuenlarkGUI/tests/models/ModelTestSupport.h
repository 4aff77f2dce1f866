#pragma once

// Helpers of the model tests: decode JSON text as a model and expect success
// or a failure.

#include "foundation/DecodingError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string_view>

using namespace Quenlark;

template <typename T> T decodeOk(std::string_view text) {
    auto value = T::decode(nlohmann::json::parse(text));
    EXPECT_TRUE(value.has_value()) << text << ": " << (value ? "" : value.error().description());
    return value.value_or(T{});
}

template <typename T> DecodingError decodeFails(std::string_view text) {
    auto value = T::decode(nlohmann::json::parse(text));
    EXPECT_FALSE(value.has_value()) << text;
    return value ? DecodingError(DecodingError::Kind::dataCorrupted, {}, "<decoded>") : value.error();
}

// Decodes what the value encodes and expects the same value back.
template <typename T> void expectRoundTrip(const T &value) {
    auto again = T::decode(value.encode());
    ASSERT_TRUE(again.has_value()) << value.encode().dump() << ": " << again.error().description();
    EXPECT_EQ(*again, value) << value.encode().dump();
}

inline std::int64_t currentMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

#include "foundation/KeyedContainer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

namespace {

TEST(KeyedContainer, StrictTextReads) {
    const auto json = nlohmann::json::parse(R"({"s":"x","n":1,"z":null,"o":{"k":"v"}})");
    auto container = KeyedContainer::make(json);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->decodeStringIfPresent("s").value(), "x");
    EXPECT_EQ(container->decodeStringIfPresent("missing").value(), std::nullopt);
    EXPECT_EQ(container->decodeStringIfPresent("z").value(), std::nullopt);
    auto wrong = container->decodeStringIfPresent("n");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind(), DecodingError::Kind::typeMismatch);
    EXPECT_EQ(wrong.error().pathText(), "n");

    auto missing = container->decodeString("missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), DecodingError::Kind::keyNotFound);
    auto null = container->decodeString("z");
    ASSERT_FALSE(null);
    EXPECT_EQ(null.error().kind(), DecodingError::Kind::valueNotFound);

    auto nested = container->nestedContainerIfPresent("o");
    ASSERT_TRUE(nested && *nested);
    auto inner = (*nested)->decodeInt64("k");
    ASSERT_FALSE(inner);
    EXPECT_EQ(inner.error().pathText(), "o.k");
}

TEST(KeyedContainer, IntegerReads) {
    const auto json = nlohmann::json::parse(
        R"({"i":42,"f":4.0,"x":4.5,"b":true,"s":"4","big":9223372036854775808,"min":-9223372036854775808})");
    auto container = KeyedContainer::make(json);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->decodeInt64("i").value(), 42);
    EXPECT_EQ(container->decodeInt64("f").value(), 4);
    EXPECT_EQ(container->decodeInt64("min").value(), INT64_MIN);
    for (const char *key : {"x", "b", "s", "big"})
        EXPECT_FALSE(container->decodeInt64(key).has_value()) << key;
    EXPECT_EQ(container->decodeDouble("i").value(), 42.0);
    EXPECT_FALSE(container->decodeDouble("b").has_value());
    EXPECT_FALSE(container->decodeBool("i").has_value());
}

TEST(KeyedContainer, RefusesNonObjects) {
    EXPECT_FALSE(KeyedContainer::make(nlohmann::json::array()).has_value());
    EXPECT_FALSE(KeyedContainer::make(nlohmann::json()).has_value());
}

} // namespace

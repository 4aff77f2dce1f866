#pragma once
// hashCombine: folds one value's hash into a seed, field by field; an absent
// optional hashes differently from any present value.

#include <cstddef>
#include <functional>
#include <optional>

namespace Quenlark {

inline void hashCombineRaw(std::size_t &seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T> void hashCombine(std::size_t &seed, const T &value) {
    hashCombineRaw(seed, std::hash<T>{}(value));
}

template <typename T> void hashCombine(std::size_t &seed, const std::optional<T> &value) {
    hashCombineRaw(seed, value ? 1 : 0);
    if (value)
        hashCombine(seed, *value);
}

} // namespace Quenlark

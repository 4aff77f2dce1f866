#pragma once
// Reply decoding: how a reply becomes the result type of a gateway call. The
// same value may arrive bare, inside {"ok", "data", "error"}, inside {"data"},
// or under a wrapper key named after it; each decode tries those shapes in
// that order. Any reply object whose "ok" is false is a failure with its
// "error" text, whatever the result type. Runs on the caller's thread.
//
// A result type T is decodable when ReplyDecoder<T> is: by default T has a
// static decode(const nlohmann::json&) giving std::expected<T, E> (as the
// model types do), and ReplyTypeName<T> names it for error texts.

#include "foundation/DecodingError.h"
#include "foundation/GatewayJson.h"
#include "foundation/JSONValue.h"
#include "gateway/CallError.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// The name of a result type in messages ("RunSummary", "Array<RunSummary>").
template <typename T> struct ReplyTypeName;

template <typename T> struct ReplyTypeName<std::vector<T>> {
    static std::string value() { return "Array<" + ReplyTypeName<T>::value() + ">"; }
};
template <> struct ReplyTypeName<bool> {
    static std::string value() { return "Bool"; }
};
template <> struct ReplyTypeName<std::string> {
    static std::string value() { return "String"; }
};
template <> struct ReplyTypeName<JSONValue> {
    static std::string value() { return "JSONValue"; }
};

// Strict decoding of one JSON value as T (absent when it does not decode).
template <typename T> struct ReplyDecoder {
    static std::optional<T> decode(const nlohmann::json &json) {
        auto result = T::decode(json);
        if (!result)
            return std::nullopt;
        return std::optional<T>(std::move(*result));
    }
};

// A list: every element decoded under its list position (models that derive
// an identity from the position, such as chat blocks, need it), the first
// element that fails failing the list.
template <typename T> struct ReplyDecoder<std::vector<T>> {
    static std::optional<std::vector<T>> decode(const nlohmann::json &json) {
        if (!json.is_array())
            return std::nullopt;
        std::vector<T> list;
        list.reserve(json.size());
        int position = 0;
        for (const auto &element : json) {
            std::optional<T> value;
            if constexpr (requires { T::decode(element, CodingPath{}); }) {
                auto decoded = T::decode(element, appendingIndex({}, position));
                if (decoded)
                    value = std::move(*decoded);
            } else {
                value = ReplyDecoder<T>::decode(element);
            }
            if (!value)
                return std::nullopt;
            list.push_back(std::move(*value));
            ++position;
        }
        return list;
    }
};

template <> struct ReplyDecoder<bool> {
    static std::optional<bool> decode(const nlohmann::json &json) {
        return json.is_boolean() ? std::optional<bool>(json.get<bool>()) : std::nullopt;
    }
};

template <> struct ReplyDecoder<std::string> {
    static std::optional<std::string> decode(const nlohmann::json &json) {
        return json.is_string() ? std::optional<std::string>(json.get<std::string>()) : std::nullopt;
    }
};

// The failure of an {"ok": false} reply object: its "error" text, or "Request
// failed" when it has none.
std::optional<QuenlarkError> envelopeFailure(const nlohmann::json &reply);

// For methods that return nothing: success unless the reply is an {"ok":
// false} object.
std::expected<void, CallError> checkReply(std::string_view reply);

// The reply as text: a JSON string's value, else the bytes as UTF-8 with
// invalid sequences replaced. Fails only for an {"ok": false} object.
std::expected<std::string, CallError> decodeText(std::string_view reply);

// The {"ok", "data", "error"} envelope's data member when the reply is such an
// envelope with data (nullptr otherwise).
const nlohmann::json *apiEnvelopeData(const nlohmann::json &reply);

// The common wrapper keys, tried after a method's own.
inline constexpr std::string_view commonWrapperKeys[] = {"data", "item", "result"};

// Each reply is parsed once: the shapes below are tried on the parsed value
// (a list of ten thousand runs is 2 MB of text).

// The parse failure of decodeResponse: api "Unable to decode libquenlark
// response as <type>".
template <typename T> std::unexpected<CallError> replyDecodeFailure() {
    return std::unexpected(
        CallError(QuenlarkError::api("Unable to decode libquenlark response as " + ReplyTypeName<T>::value())));
}

// decodeResponse on a parsed reply.
template <typename T> std::expected<T, CallError> decodeParsedResponse(const nlohmann::json &parsed) {
    if (auto failure = Quenlark::envelopeFailure(parsed))
        return std::unexpected(CallError(*failure));
    if (auto value = ReplyDecoder<T>::decode(parsed))
        return std::move(*value);
    if (const auto *data = Quenlark::apiEnvelopeData(parsed)) {
        if (auto value = ReplyDecoder<T>::decode(*data))
            return std::move(*value);
    }
    if (parsed.is_object()) {
        if (const auto data = parsed.find("data"); data != parsed.end()) {
            if (auto value = ReplyDecoder<T>::decode(*data))
                return std::move(*value);
        }
    }
    return replyDecodeFailure<T>();
}

// The reply as T: bare, then the ok/data/error envelope, then the data
// envelope; else api "Unable to decode libquenlark response as <type>".
template <typename T> std::expected<T, CallError> decodeResponse(std::string_view reply) {
    auto parsed = Quenlark::parseJson(reply);
    if (!parsed)
        return replyDecodeFailure<T>();
    return decodeParsedResponse<T>(*parsed);
}

// decodeUnwrappingKeys on a parsed reply.
template <typename T>
std::expected<T, CallError> decodeParsedUnwrappingKeys(const nlohmann::json &parsed,
                                                       const std::vector<std::string_view> &keys) {
    if (auto failure = Quenlark::envelopeFailure(parsed))
        return std::unexpected(CallError(*failure));
    if (!parsed.is_object())
        return std::unexpected(CallError(QuenlarkError::api("Expected object response")));
    std::vector<std::string_view> order(keys);
    order.insert(order.end(), std::begin(Quenlark::commonWrapperKeys), std::end(Quenlark::commonWrapperKeys));
    for (auto key : order) {
        const auto it = parsed.find(key);
        if (it == parsed.end() || it->is_null())
            continue;
        if (!it->is_object() && !it->is_array())
            return std::unexpected(CallError::json("Invalid top-level type in JSON write"));
        if (auto value = ReplyDecoder<T>::decode(*it))
            return std::move(*value);
    }
    return std::unexpected(CallError(QuenlarkError::api("Missing response payload")));
}

// The fallback for methods with wrapper keys: the value under the first of the
// method's keys and then "data", "item", "result" that decodes as T.
template <typename T>
std::expected<T, CallError> decodeUnwrappingKeys(std::string_view reply, const std::vector<std::string_view> &keys) {
    auto parsed = Quenlark::parseJson(reply);
    if (!parsed)
        return std::unexpected(CallError::json(parsed.error()));
    return decodeParsedUnwrappingKeys<T>(*parsed, keys);
}

// decodeReply on a reply that parsed.
template <typename T>
std::expected<T, CallError> decodeParsedReply(const nlohmann::json &parsed,
                                              const std::vector<std::string_view> &wrapperKeys) {
    auto direct = decodeParsedResponse<T>(parsed);
    if (direct || wrapperKeys.empty())
        return direct;
    return decodeParsedUnwrappingKeys<T>(parsed, wrapperKeys);
}

// decodeResponse, and when it fails and the method has wrapper keys, the
// wrapper-key fallback (whose error is the one reported).
template <typename T>
std::expected<T, CallError> decodeReply(std::string_view reply, const std::vector<std::string_view> &wrapperKeys = {}) {
    auto parsed = Quenlark::parseJson(reply);
    if (!parsed) {
        if (wrapperKeys.empty())
            return replyDecodeFailure<T>();
        return std::unexpected(CallError::json(parsed.error()));
    }
    return decodeParsedReply<T>(*parsed, wrapperKeys);
}

// For methods whose result type decodes from any object (every key optional):
// a reply that is wrapped (an envelope with data, or an object holding one of
// the method's keys or "data", "item", "result") is unwrapped first, so the
// wrapper is not read as a value with every field absent; a reply without a
// wrapper goes through decodeReply.
template <typename T>
std::expected<T, CallError> decodeReplyUnwrappingFirst(std::string_view reply,
                                                       const std::vector<std::string_view> &wrapperKeys) {
    auto parsed = Quenlark::parseJson(reply);
    if (!parsed)
        return decodeReply<T>(reply, wrapperKeys);
    if (parsed->is_object() && !Quenlark::envelopeFailure(*parsed)) {
        if (const auto *data = Quenlark::apiEnvelopeData(*parsed)) {
            if (auto value = ReplyDecoder<T>::decode(*data))
                return std::move(*value);
        }
        bool wrapped = false;
        auto hasKey = [&](std::string_view key) {
            const auto it = parsed->find(key);
            return it != parsed->end() && !it->is_null();
        };
        for (auto key : wrapperKeys)
            wrapped = wrapped || hasKey(key);
        for (auto key : Quenlark::commonWrapperKeys)
            wrapped = wrapped || hasKey(key);
        if (wrapped)
            return decodeParsedUnwrappingKeys<T>(*parsed, wrapperKeys);
    }
    return decodeParsedReply<T>(*parsed, wrapperKeys);
}

// For methods without wrapper keys whose result type decodes from any object:
// the data of an envelope ({"ok", "data"} or {"data"}) is decoded before the
// reply itself, so an envelope is not read as a value with every field absent.
template <typename T> std::expected<T, CallError> decodeResponseUnwrappingFirst(std::string_view reply) {
    auto parsed = Quenlark::parseJson(reply);
    if (!parsed)
        return replyDecodeFailure<T>();
    if (parsed->is_object() && !Quenlark::envelopeFailure(*parsed)) {
        const nlohmann::json *data = Quenlark::apiEnvelopeData(*parsed);
        if (!data) {
            const auto it = parsed->find("data");
            if (it != parsed->end() && (it->is_object() || it->is_array()))
                data = &*it;
        }
        if (data) {
            if (auto value = ReplyDecoder<T>::decode(*data))
                return std::move(*value);
        }
    }
    return decodeParsedResponse<T>(*parsed);
}

} // namespace Quenlark

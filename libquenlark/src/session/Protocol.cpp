/*
 * Turns one request line into its method, id text and parsed document, and builds the reply lines
 * by plain concatenation. The id is kept as JSON text, so a reply can carry it unchanged, quotes
 * included when it was a string.
 */
#include "Protocol.h"

namespace quenlark::session::protocol {

Result<Request> parseRequest(std::string_view line) {
    auto parsed = parseJson(line);
    if (!parsed)
        return std::unexpected(parsed.error());
    const JsonValue *methodValue = parsed->member("method");
    if (!methodValue || methodValue->kind != JsonValue::Kind::String)
        return fail(Error::InvalidRequest);
    Request request;
    request.method = methodValue->text;
    const JsonValue *id = parsed->member("id");
    request.idText = id ? jsonText(*id) : std::string("null");
    // Moved last, because methodValue and id point into the parsed value.
    request.document = std::move(*parsed);
    return request;
}

std::string resultLine(std::string_view idText, std::string_view resultJson) {
    std::string line;
    // The fixed text is 34 bytes, so 40 covers it and the line is allocated once.
    line.reserve(40 + idText.size() + resultJson.size());
    line += R"({"jsonrpc":"2.0","id":)";
    line += idText;
    line += R"(,"result":)";
    line += resultJson;
    line += "}\n";
    return line;
}

std::string errorLine(std::string_view idText, int code, std::string_view message) {
    std::string line = R"({"jsonrpc":"2.0","id":)";
    line += idText;
    line += R"(,"error":{"code":)";
    line += std::to_string(code);
    line += R"(,"message":)";
    // Unlike the id, the message is plain text and must be quoted and escaped here.
    appendJsonString(line, message);
    line += "}}\n";
    return line;
}

std::string notificationLine(std::string_view method, std::string_view paramsJson) {
    std::string line = R"({"jsonrpc":"2.0","method":)";
    appendJsonString(line, method);
    line += R"(,"params":)";
    line += paramsJson;
    line += "}\n";
    return line;
}

bool isBlankLine(std::string_view line) { return line.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; }

} // namespace quenlark::session::protocol

/*
 * Builds the registry's answers in memory: a version string becomes a package.json manifest, then
 * a one-member tar archive, then gzip bytes. The registry document rebuilds those bytes for each
 * listed version in order to hash them, so the advertised shasum and integrity match what a later
 * tarball request returns. That agreement depends on the tar header and gzip settings holding
 * nothing that varies between calls. Nothing is cached, and the feed state passed in decides which
 * versions exist.
 */
#include "PackageFeed.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace packagefeed {

namespace {

// Fills the field with width - 1 zero-padded octal digits and a closing NUL: 0644 in a field of 8
// becomes "0000644".
void octal(char *field, std::size_t width, unsigned long value) {
    std::snprintf(field, width, "%0*lo", int(width - 1), value);
}

// One ustar member followed by the two zero blocks that end the archive.
std::string tarOf(const std::string &name, const std::string &content) {
    // Starting from zeros leaves unset fields empty, and copying at most 99 name bytes keeps a NUL
    // at the end of the 100-byte name field.
    char header[512] = {};
    std::memcpy(header, name.data(), std::min<std::size_t>(name.size(), 99));
    octal(header + 100, 8, 0644);
    octal(header + 108, 8, 0);
    octal(header + 116, 8, 0);
    octal(header + 124, 12, content.size());
    // A constant modification time instead of the clock keeps the archive identical from call to
    // call.
    octal(header + 136, 12, 1700000000);
    // The ustar checksum is taken with its own field read as eight spaces, so this must come
    // before the sum.
    std::memset(header + 148, ' ', 8);
    header[156] = '0';
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    unsigned long sum = 0;
    for (unsigned char c : header)
        sum += c;
    // Six digits are enough: 512 bytes of at most 255 sum to 130560, below 8^6 = 262144.
    std::snprintf(header + 148, 8, "%06lo", sum);
    header[155] = ' ';
    std::string out(header, sizeof header);
    out += content;
    // Pads the content to a full 512-byte block. 100 bytes get 412 zeros; the outer modulus makes
    // 512 bytes get none rather than a whole extra block.
    out.append((512 - content.size() % 512) % 512, '\0');
    out.append(1024, '\0');
    return out;
}

std::string gzipped(const std::string &data) {
    z_stream stream{};
    // Adding 16 to the window bits asks zlib for a gzip wrapper instead of a zlib one.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The single Z_FINISH call below has no loop to supply more output space, so the buffer must
    // hold the worst case from the start.
    std::string out(deflateBound(&stream, uLong(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string digest(const EVP_MD *md, const std::string &data) {
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), bytes, &length, md, nullptr);
    return std::string(reinterpret_cast<char *>(bytes), length);
}

std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string base64(const std::string &bytes) {
    // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // writes. A 64-byte SHA-512 digest needs 88 + 1; the resize then drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                  reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()));
    out.resize(std::size_t(n));
    return out;
}

nlohmann::json manifest(const std::string &version) {
    return {{"name", packageName},
            {"version", version},
            {"description", "Quenlark orchestrator engine (package feed stand-in)"},
            {"license", "MIT"}};
}

} // namespace

FeedState parseFeedState(const std::string &text) {
    FeedState state;
    // With exceptions off, malformed or empty text yields a discarded value, which is not an
    // object, so the defaults are returned.
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_object())
        return state;
    if (auto it = value.find("versions"); it != value.end() && it->is_array()) {
        // A given array replaces the defaults even when it is empty. Entries that are not strings
        // are dropped, and "latest" is not checked against the list.
        state.versions.clear();
        for (const auto &v : *it)
            if (v.is_string())
                state.versions.push_back(v.get<std::string>());
    }
    if (auto it = value.find("latest"); it != value.end() && it->is_string())
        state.latest = it->get<std::string>();
    return state;
}

std::string tarball(const std::string &version) {
    return gzipped(tarOf("package/package.json", manifest(version).dump(2) + "\n"));
}

std::string tarballPath(const std::string &version) {
    return std::string("/") + packageName + "/-/" + packageName + "-" + version + ".tgz";
}

// Compares against the path built for each listed version instead of parsing the request, so an
// unlisted version gives nullopt.
std::optional<std::string> versionOfTarballPath(const FeedState &state, const std::string &path) {
    for (const std::string &version : state.versions)
        if (path == tarballPath(version))
            return version;
    return std::nullopt;
}

nlohmann::json registryDocument(const FeedState &state, const std::string &baseUrl) {
    nlohmann::json versions = nlohmann::json::object();
    nlohmann::json times = nlohmann::json::object();
    for (const std::string &version : state.versions) {
        const std::string tgz = tarball(version);
        nlohmann::json entry = manifest(version);
        entry["_id"] = std::string(packageName) + "@" + version;
        entry["dist"] = {{"tarball", baseUrl + tarballPath(version)},
                         {"shasum", hex(digest(EVP_sha1(), tgz))},
                         {"integrity", "sha512-" + base64(digest(EVP_sha512(), tgz))}};
        versions[version] = entry;
        times[version] = "2026-12-01T00:00:00.000Z";
    }
    return {{"_id", packageName},
            {"name", packageName},
            {"dist-tags", {{"latest", state.latest}}},
            {"versions", versions},
            {"time", times}};
}

} // namespace packagefeed

// The registry content of the package feed: the registry document of
// "quenlark-orchestrator" (every version with its tarball address and
// integrity, the "latest" tag) and each version's tarball, a gzipped tar
// holding package/package.json. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace packagefeed {

inline constexpr const char *packageName = "quenlark-orchestrator";

struct FeedState {
    std::vector<std::string> versions{"0.16.0", "0.17.0"};
    std::string latest = "0.17.0";
};

// {"versions": [...], "latest": "..."}; the defaults for what is missing.
FeedState parseFeedState(const std::string &text);

// The gzipped tarball of one version (the same bytes for the same version).
std::string tarball(const std::string &version);

// The registry document; tarball addresses start with `baseUrl` ("http://127.0.0.1:port").
nlohmann::json registryDocument(const FeedState &state, const std::string &baseUrl);

// The tarball path of a version ("/quenlark-orchestrator/-/quenlark-orchestrator-0.17.0.tgz").
std::string tarballPath(const std::string &version);

// The version a tarball path names, when it is one of the feed's.
std::optional<std::string> versionOfTarballPath(const FeedState &state, const std::string &path);

} // namespace packagefeed

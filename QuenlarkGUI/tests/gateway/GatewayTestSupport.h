#pragma once
// Shared helpers of the gateway tests: temporary directories, files, and an
// environment whose tool directory holds the `quenlark` and `pellory`
// stand-ins (a login shell resets PATH, so tests never rely on PATH).

#include "process/ChildProcess.h"
#include "process/LoginShellEnvironment.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace Quenlark;

namespace gatewaytest {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quenlark-gateway-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
        m_path = fs::canonical(m_path).string();
    }
    ~TempDir() {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return m_path; }
    std::string operator/(const std::string &relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

inline void writeFile(const std::string &path, const std::string &contents, bool executable = false) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::trunc | std::ios::binary) << contents;
    if (executable)
        ::chmod(path.c_str(), 0755);
}

inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A tool directory with both stand-ins, an argv log, and scenario control.
// Setting a scenario clears the login-shell cache so the next child sees it.
class StandinTools {
public:
    StandinTools() {
        fs::create_directories(m_dir / "bin");
        fs::create_symlink(QUENLARK_STANDIN_QUENLARK, m_dir / "bin/quenlark");
        fs::create_symlink(QUENLARK_STANDIN_PELLORY, m_dir / "bin/pellory");
        Quenlark::setApplicationToolDirectory(binDirectory());
        ::setenv("QUENLARK_STANDIN_ARGV_LOG", logPath().c_str(), 1);
        setScenario("");
    }
    ~StandinTools() {
        ::unsetenv("QUENLARK_STANDIN_ARGV_LOG");
        ::unsetenv("QUENLARK_STANDIN_SCENARIO");
        ::unsetenv("QUENLARK_STANDIN_FLOOD_BYTES");
        ::unsetenv("QUENLARK_STANDIN_DELAY_MS");
        Quenlark::useDefaultApplicationToolDirectory();
        Quenlark::clearLoginShellCache();
    }

    std::string binDirectory() const { return m_dir / "bin"; }
    std::string logPath() const { return m_dir / "argv.log"; }

    void setScenario(const std::string &scenario, const std::vector<std::pair<std::string, std::string>> &extra = {}) {
        if (scenario.empty())
            ::unsetenv("QUENLARK_STANDIN_SCENARIO");
        else
            ::setenv("QUENLARK_STANDIN_SCENARIO", scenario.c_str(), 1);
        for (const auto &[name, value] : extra)
            ::setenv(name.c_str(), value.c_str(), 1);
        Quenlark::clearLoginShellCache();
    }

    // Every logged invocation: {"tool", "argv", "cwd"}.
    std::vector<nlohmann::json> invocations() const {
        std::vector<nlohmann::json> lines;
        std::istringstream in(readFile(logPath()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    void clearLog() const { std::ofstream(logPath(), std::ios::trunc); }

private:
    TempDir m_dir;
};

} // namespace gatewaytest

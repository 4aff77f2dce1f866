#pragma once
// A temporary directory removed with its content at the end of the scope, and
// the process-wide redirection of the shared log file into one.

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenlark-foundation-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDirectory() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Points XDG_STATE_HOME at a temporary directory before the shared writer is
// first used, so tests never touch the user's own log.
inline const std::filesystem::path &redirectedStateHome() {
    static TempDirectory *directory = [] {
        auto *created = new TempDirectory();
        ::setenv("XDG_STATE_HOME", created->path().c_str(), 1);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(directory->path(), error);
        });
        return created;
    }();
    return directory->path();
}

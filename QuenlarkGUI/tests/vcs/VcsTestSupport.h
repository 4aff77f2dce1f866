#pragma once
// The version-control screens' tests: a copy of the demo project with the
// `quenlark` and `pellory` stand-ins, the stand-in's per-command faults, its
// state file, and the pellory command lines of its argv log.

#include "gateway/QuenlarkClient.h"
#include "models/PelloryBookmark.h"
#include "models/PelloryRepo.h"

#include "GatewayTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vcstest {

using gatewaytest::StandinTools;
using gatewaytest::TempDir;

// One demo project served by the stand-ins; the faults are cleared again
// when it goes.
struct DemoProject {
    StandinTools tools;
    TempDir workspace;
    Quenlark::QuenlarkClient client;

    DemoProject() : client(copyDemo(workspace)) {}
    ~DemoProject() {
        setFaults("", "");
        setHolds("");
    }

    static std::string copyDemo(const TempDir &dir) {
        std::filesystem::copy(QUENLARK_DEMO_DIR, dir.path(), std::filesystem::copy_options::recursive);
        return dir.path();
    }

    // "change list=300,…" and "change diff,…" (see tools/pellory).
    void setFaults(const std::string &delays, const std::string &failures) {
        for (const auto &[name, value] :
             {std::pair{"QUENLARK_PELLORY_DELAYS", delays}, std::pair{"QUENLARK_PELLORY_FAILURES", failures}}) {
            if (value.empty())
                ::unsetenv(name);
            else
                ::setenv(name, value.c_str(), 1);
        }
        Quenlark::clearLoginShellCache();
    }

    std::string statePath() const { return workspace / ".quenlark/pellory-standin.json"; }
    // The state file as it is now (seeded first when needed); nothing is written.
    nlohmann::json state() {
        seedState();
        return nlohmann::json::parse(gatewaytest::readFile(statePath()));
    }
    // The stand-in writes its seeded state with its first change.
    void seedState() {
        if (std::filesystem::exists(statePath()))
            return;
        QCoro::waitFor(client.createBookmark("seed", "kxqpmzvt", false));
        QCoro::waitFor(client.deleteBookmark("seed", false));
    }
    // Reads, changes and writes the state file as the stand-in does: under its
    // lock and replaced whole, so a command running meanwhile neither reads a
    // half-written file nor has its own change written over.
    void editState(const std::function<void(nlohmann::json &)> &edit) {
        seedState();
        const std::string lockPath = statePath() + ".lock";
        const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0) << lockPath;
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
        auto state = nlohmann::json::parse(gatewaytest::readFile(statePath()));
        edit(state);
        const std::string temporary = statePath() + ".test.tmp";
        gatewaytest::writeFile(temporary, state.dump());
        std::filesystem::rename(temporary, statePath());
        ::close(lock);
    }

    // "issue view=<file>,…": the command holds its answer after reading the
    // state, until something is written to the file it creates there; no
    // command is held while the file is there (see tools/pellory).
    void setHolds(const std::string &holds) {
        if (holds.empty())
            ::unsetenv("QUENLARK_PELLORY_HOLDS");
        else
            ::setenv("QUENLARK_PELLORY_HOLDS", holds.c_str(), 1);
        Quenlark::clearLoginShellCache();
    }

    // The pellory command lines run so far, words joined by blanks.
    std::vector<std::string> pelloryLines() const {
        std::vector<std::string> lines;
        for (const auto &invocation : tools.invocations()) {
            if (invocation["tool"] != "pellory")
                continue;
            std::string line;
            for (const auto &word : invocation["argv"])
                line += (line.empty() ? "" : " ") + word.get<std::string>();
            lines.push_back(line);
        }
        return lines;
    }
    int countOf(const std::string &line) const {
        const auto lines = pelloryLines();
        return int(std::count(lines.begin(), lines.end(), line));
    }
};

} // namespace vcstest

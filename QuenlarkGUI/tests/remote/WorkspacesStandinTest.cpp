// The workspaces screen through the real command runner and the `pellory`
// stand-in on a copy of the demo project: the seeded workspaces list, then a
// workspace created, suspended, snapshotted, restored from its snapshot and
// deleted with the snapshot, each step checked in the stand-in's argv log.

#include "remote/WorkspacesViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"

#include "GatewayTestSupport.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using gatewaytest::StandinTools;
using gatewaytest::TempDir;

namespace {

// The pellory command lines of the log, as "workspace suspend ws-1 --json".
std::vector<std::string> pelloryLines(const StandinTools &tools) {
    std::vector<std::string> out;
    for (const auto &entry : tools.invocations()) {
        if (entry["tool"] != "pellory")
            continue;
        std::string line;
        for (const auto &word : entry["argv"]) {
            if (!line.empty())
                line += ' ';
            line += word.get<std::string>();
        }
        out.push_back(line);
    }
    return out;
}

const Workspace *named(const std::vector<Workspace> &list, const std::string &name) {
    for (const auto &w : list)
        if (w.name == name)
            return &w;
    return nullptr;
}

} // namespace

TEST(WorkspacesStandin, CreateSuspendSnapshotRestoreDelete) {
    StandinTools tools;
    TempDir project;
    std::filesystem::copy(QUENLARK_DEMO_DIR, project.path(), std::filesystem::copy_options::recursive);
    QuenlarkClient client(project.path(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK));
    WorkspacesViewModel model(&client, nullptr);

    QCoro::waitFor(model.firstLoad());
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    ASSERT_GE(model.workspaces().size(), 5u);
    EXPECT_EQ(model.workspaces()[0].name, "demo-main");

    model.toggleCreateForm();
    model.setNewName(u"feature-x"_qs);
    QCoro::waitFor(model.performCreate());
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    const Workspace *created = named(model.workspaces(), "feature-x");
    ASSERT_NE(created, nullptr);
    const std::string id = created->id;

    QCoro::waitFor(model.performSuspend(*created));
    ASSERT_EQ(named(model.workspaces(), "feature-x")->status, "suspended");
    QCoro::waitFor(model.performSnapshot(*named(model.workspaces(), "feature-x")));
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();

    model.selectMode(WorkspacesViewModel::Mode::snapshots);
    QCoro::waitFor(model.load());
    const WorkspaceSnapshot *snapshot = nullptr;
    for (const auto &s : model.snapshots())
        if (s.workspaceId == id)
            snapshot = &s;
    ASSERT_NE(snapshot, nullptr);
    const WorkspaceSnapshot taken = *snapshot;
    EXPECT_TRUE(taken.name.value_or("").starts_with("feature-x-snapshot-"));

    QCoro::waitFor(model.performRestore(taken));
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    EXPECT_EQ(model.selectedMode(), WorkspacesViewModel::Mode::workspaces);
    ASSERT_FALSE(model.workspaces().empty());
    const Workspace restored = model.workspaces()[0];
    EXPECT_EQ(model.selectedWorkspaceId(), restored.id);

    QCoro::waitFor(model.performDelete(restored));
    QCoro::waitFor(model.performDelete(*named(model.workspaces(), "feature-x")));
    EXPECT_EQ(named(model.workspaces(), "feature-x"), nullptr);
    model.selectMode(WorkspacesViewModel::Mode::snapshots);
    QCoro::waitFor(model.load());
    QCoro::waitFor(model.performDeleteSnapshot(taken));
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    for (const auto &s : model.snapshots())
        EXPECT_NE(s.id, taken.id);

    const auto lines = pelloryLines(tools);
    auto has = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("workspace create --json --name feature-x"));
    EXPECT_TRUE(has("workspace suspend " + id + " --json"));
    EXPECT_TRUE(
        has("workspace create --json --name " + taken.name.value_or("") + "-from-snapshot --snapshot " + taken.id));
    EXPECT_TRUE(has("workspace delete " + restored.id + " --json"));
    EXPECT_TRUE(has("workspace delete " + id + " --json"));
    EXPECT_TRUE(has("workspace snapshot delete " + taken.id + " --json"));
    bool snapshotted = false;
    for (const auto &line : lines)
        snapshotted |= line.starts_with("workspace snapshot create " + id + " --json --name feature-x-snapshot-");
    EXPECT_TRUE(snapshotted);
}

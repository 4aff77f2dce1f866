#pragma once
// A remote mode the test drives by hand: the feature switch, the phase, the
// open workspace tabs, the provider and the remote-shell flag, each change
// published as the controller publishes it.

#include "bridge/ShapeRows.h"
#include "remote/RemoteModeStatus.h"

#include <algorithm>
#include <vector>

namespace testsupport {

class FakeRemoteMode final : public Quenlark::RemoteModeStatus {
public:
    bool enabled = true;
    Quenlark::RemoteModePhase current = Quenlark::RemoteModePhase::signedOut;
    std::vector<Quenlark::RemoteWorkspaceTab> tabs;
    Quenlark::QuenlarkRemoteProvider *provider = nullptr;
    bool shell = false;
    int cancels = 0;

    explicit FakeRemoteMode(bool featureEnabled = true,
                            Quenlark::RemoteModePhase phase = Quenlark::RemoteModePhase::signedOut)
        : enabled(featureEnabled), current(phase) {}

    bool isRemoteFeatureEnabled() const override { return enabled; }
    Quenlark::RemoteModePhase phase() const override { return current; }
    std::vector<Quenlark::RemoteWorkspaceTab> openWorkspaceTabs() const override { return tabs; }
    void openWorkspaceTab(const Quenlark::WorkspaceRow &row) override {
        const QString id = QString::fromStdString(row.workspaceId);
        if (std::any_of(tabs.begin(), tabs.end(), [&](const auto &tab) { return tab.workspaceId == id; }))
            return;
        tabs.push_back({id, QString::fromStdString(row.name), std::nullopt});
        emit changed();
    }
    void closeRemoteTab(const QString &workspaceId) override {
        if (std::erase_if(tabs, [&](const auto &tab) { return tab.workspaceId == workspaceId; }) > 0)
            emit changed();
    }
    void cancelBoot() override { ++cancels; }
    Quenlark::QuenlarkRemoteProvider *runtimeProvider() const override { return provider; }
    bool shouldPresentRemoteShell() const override { return shell; }
    void setShouldPresentRemoteShell(bool value) override {
        shell = value;
        emit changed();
    }

    void setPhase(Quenlark::RemoteModePhase phase) {
        current = phase;
        emit changed();
    }
    void publish(Quenlark::QuenlarkRemoteProvider *next) {
        provider = next;
        emit changed();
    }
};

} // namespace testsupport

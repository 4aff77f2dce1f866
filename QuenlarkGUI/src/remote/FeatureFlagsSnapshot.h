#pragma once
// The service's feature flags by name; a flag the map lacks reads as false.
// Also the environment override of the remote-sandbox flag.

#include <QMap>
#include <QString>

#include <optional>

namespace Quenlark {

struct FeatureFlagsSnapshot {
    QMap<QString, bool> flags;

    static FeatureFlagsSnapshot empty() { return {}; }
    bool operator==(const FeatureFlagsSnapshot &) const = default;

    bool isEnabled(const QString &key) const { return flags.value(key, false); }
    bool remoteSandboxEnabled() const { return isEnabled(QStringLiteral("remote_sandbox_enabled")); }
    bool approvalsFlowEnabled() const { return isEnabled(QStringLiteral("approvals_flow_enabled")); }
    bool electricClientEnabled() const { return isEnabled(QStringLiteral("electric_client_enabled")); }
    bool devtoolsSnapshotEnabled() const { return isEnabled(QStringLiteral("devtools_snapshot_enabled")); }
    bool runShapeEnabled() const { return isEnabled(QStringLiteral("run_shape_enabled")); }
    // The environment's override when it has one, else remoteSandboxEnabled().
    bool effectiveRemoteSandboxEnabled(const QMap<QString, QString> &environment) const;
};

namespace FeatureFlagsEnvironment {
inline const QString remoteSandboxKey = QStringLiteral("VORN_REMOTE_SANDBOX_ENABLED");
// "1"/"true"/"yes"/"on" and "0"/"false"/"no"/"off", any case, no trimming; else none.
std::optional<bool> remoteSandboxOverride(const QMap<QString, QString> &environment);
// The process environment as a map.
QMap<QString, QString> processEnvironment();
} // namespace FeatureFlagsEnvironment

} // namespace Quenlark

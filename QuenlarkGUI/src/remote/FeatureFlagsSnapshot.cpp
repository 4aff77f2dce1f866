/*
 * Settles whether the remote sandbox is on: a recognised word in the environment beats the
 * service's flag, and without one the flag stands.
 */
#include "remote/FeatureFlagsSnapshot.h"

#include <QProcessEnvironment>

namespace Quenlark {

bool FeatureFlagsSnapshot::effectiveRemoteSandboxEnabled(const QMap<QString, QString> &environment) const {
    // value_or() tests whether an override exists, not whether it is true: with "off" in the
    // environment and the service's flag true, the result is false.
    return FeatureFlagsEnvironment::remoteSandboxOverride(environment).value_or(remoteSandboxEnabled());
}

namespace FeatureFlagsEnvironment {

std::optional<bool> remoteSandboxOverride(const QMap<QString, QString> &environment) {
    auto it = environment.find(remoteSandboxKey);
    if (it == environment.end())
        return std::nullopt;
    const QString value = it->toLower();
    if (value == u"1" || value == u"true" || value == u"yes" || value == u"on")
        return true;
    if (value == u"0" || value == u"false" || value == u"no" || value == u"off")
        return false;
    // Text that matches no word counts as no override, so "enabled" leaves the service's flag in
    // force instead of switching it off.
    return std::nullopt;
}

QMap<QString, QString> processEnvironment() {
    QMap<QString, QString> map;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : environment.keys())
        map.insert(key, environment.value(key));
    return map;
}

} // namespace FeatureFlagsEnvironment
} // namespace Quenlark

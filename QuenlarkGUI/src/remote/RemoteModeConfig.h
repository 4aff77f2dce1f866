#pragma once
// The values remote mode configures itself from: the test environment
// (E2EConfig, read from environment variables), the service base URL, the
// environment override and the stored value of the remote feature flag, the
// core cache directory and the engine configuration of a boot. Pure functions;
// any thread.

#include "bridge/EngineConfig.h"
#include "remote/OAuth2Tokens.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

class QSettings;

namespace Quenlark {

// Environment variables by name.
using RemoteEnvironment = QMap<QString, QString>;

namespace RemoteModeKeys {
inline constexpr char e2eMode[] = "QUENLARK_E2E_MODE";
inline constexpr char legacyE2EMode[] = "VORN_E2E_MODE";
inline constexpr char e2eBearer[] = "QUENLARK_E2E_BEARER";
inline constexpr char baseURL[] = "QUENLARK_BASE_URL";
inline constexpr char legacyBaseURL[] = "VORN_BASE_URL";
inline constexpr char e2eRefresh[] = "QUENLARK_E2E_REFRESH";
inline constexpr char storedFlag[] = "remote_sandbox_enabled";
} // namespace RemoteModeKeys

// Where the test environment's variables come from.
class E2EEnvironmentSource {
public:
    virtual ~E2EEnvironmentSource() = default;
    virtual std::optional<QString> value(const QString &key) const = 0;
};

// The live process environment, read afresh on every call.
class ProcessInfoEnvironmentSource final : public E2EEnvironmentSource {
public:
    std::optional<QString> value(const QString &key) const override;
};

class DictionaryEnvironmentSource final : public E2EEnvironmentSource {
public:
    explicit DictionaryEnvironmentSource(RemoteEnvironment values) : values(std::move(values)) {}
    std::optional<QString> value(const QString &key) const override;
    RemoteEnvironment values;
};

// The test environment: a given service and bearer instead of a browser sign-in.
struct E2EConfig {
    QString bearer;
    QUrl baseURL;
    std::optional<QString> refreshToken;

    // None unless the mode variable is "1", a bearer is given and the base URL
    // is http(s) with a host (plain http only to a loopback host).
    static std::optional<E2EConfig> fromEnvironment(const E2EEnvironmentSource &source);
    // The tokens the test environment's token store starts with.
    OAuth2Tokens makeTokens(const QDateTime &now) const;
    bool operator==(const E2EConfig &) const = default;
};

inline const QString placeholderRefreshToken = QStringLiteral("qa-renewal-dummy-tokenx");
inline const QString defaultServiceBaseURL = QStringLiteral("https://api.quenlark.dev/");
inline const QString remoteCacheDirectoryName = QStringLiteral("QuenlarkRemoteCache");

// A URL from outside that may carry a bearer: https, or http to a loopback host.
bool isAcceptableServiceURL(const QUrl &url);

// The test environment's base URL, else the first of QUENLARK_BASE_URL,
// QUENLARK_DEV_BASE_URL and QUENLARK_VORN_URL that parses (and is acceptable),
// else the default service.
QUrl resolveServerBaseURL(const RemoteEnvironment &environment, const std::optional<QUrl> &e2eBaseURL);

// QUENLARK_REMOTE_SANDBOX_ENABLED when set, else VORN_REMOTE_SANDBOX_ENABLED:
// 1/true/yes/on and 0/false/no/off in any case; anything else gives none.
std::optional<bool> remoteSandboxOverride(const RemoteEnvironment &environment);

// The stored "remote_sandbox_enabled": only a stored boolean counts (the INI
// file keeps a boolean as the word true or false); anything else is false.
bool storedRemoteSandboxFlag(const QSettings &defaults);

// The core cache directory (created when missing; a failure is ignored).
QString remoteCacheDirectory();

// The URL text with its scheme http/https (exactly, as written) turned into
// ws/wss; any other text unchanged.
QString ptyWebSocketURL(const QString &url);

// The engine configuration of a boot against `baseURL`.
EngineConfig remoteEngineConfig(const QUrl &baseURL, const QString &cacheDirectory);

// The URL as it may be logged: without user name and password.
QString loggableURL(const QUrl &url);

} // namespace Quenlark

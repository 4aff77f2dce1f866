/*
 * Works out where remote mode connects and with what settings, from environment variables, stored
 * settings and built-in defaults. Service URLs taken from the environment must pass one rule:
 * https, or plain http to this machine only. A complete E2E setup supplies its own base URL and
 * tokens; otherwise the first acceptable variable wins, then the default. The chosen base URL is
 * then expanded into the engine's endpoints.
 */
#include "remote/RemoteModeConfig.h"

#include "remote/OAuth2Client.h"

#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace Quenlark {

namespace {

// An empty value counts as unset, so the search moves on to the next key.
std::optional<QString> firstNonEmpty(const E2EEnvironmentSource &source, std::initializer_list<const char *> keys) {
    for (const char *key : keys)
        if (auto value = source.value(QString::fromLatin1(key)); value && !value->isEmpty())
            return value;
    return std::nullopt;
}

std::optional<QUrl> parseURL(const QString &text) {
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// A variable that is set but empty gives an empty string, not nullopt; callers that treat the two
// alike must check for it.
std::optional<QString> ProcessInfoEnvironmentSource::value(const QString &key) const {
    const QByteArray name = key.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(name.constData()))
        return std::nullopt;
    return qEnvironmentVariable(name.constData());
}

std::optional<QString> DictionaryEnvironmentSource::value(const QString &key) const {
    auto it = values.constFind(key);
    return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
}

// Plain http is limited to loopback because bearer tokens travel to this URL and would otherwise
// cross the network unencrypted.
bool isAcceptableServiceURL(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    if (url.host().isEmpty())
        return false;
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

// All or nothing: without the mode, a bearer and an acceptable URL there is no E2E setup. Only the
// refresh token may be missing.
std::optional<E2EConfig> E2EConfig::fromEnvironment(const E2EEnvironmentSource &source) {
    using namespace RemoteModeKeys;
    const auto mode = firstNonEmpty(source, {e2eMode, legacyE2EMode});
    // The first non-empty key decides: a current key of "0" keeps the mode off even when the
    // legacy key is "1".
    if (!mode || *mode != QLatin1String("1"))
        return std::nullopt;
    const auto bearer = source.value(QString::fromLatin1(e2eBearer));
    if (!bearer || bearer->isEmpty())
        return std::nullopt;
    const auto text = firstNonEmpty(source, {RemoteModeKeys::baseURL, legacyBaseURL});
    if (!text)
        return std::nullopt;
    const auto url = parseURL(*text);
    if (!url || !isAcceptableServiceURL(*url))
        return std::nullopt;
    return E2EConfig{*bearer, *url, source.value(QString::fromLatin1(e2eRefresh))};
}

// The lifetime is an assumed hour from `now`, since the environment gives none. Without a refresh
// token the placeholder fills the field.
OAuth2Tokens E2EConfig::makeTokens(const QDateTime &now) const {
    return OAuth2Tokens{bearer, refreshToken.value_or(placeholderRefreshToken), now.addSecs(3600),
                        QStringLiteral("read:workspace,write:workspace")};
}

QUrl resolveServerBaseURL(const RemoteEnvironment &environment, const std::optional<QUrl> &e2eBaseURL) {
    if (e2eBaseURL)
        return *e2eBaseURL;
    for (const char *key : {"QUENLARK_BASE_URL", "QUENLARK_DEV_BASE_URL", "QUENLARK_VORN_URL"}) {
        auto it = environment.constFind(QString::fromLatin1(key));
        if (it == environment.cend())
            continue;
        if (auto url = parseURL(*it); url && isAcceptableServiceURL(*url))
            return *url;
    }
    return QUrl(defaultServiceBaseURL);
}

// Three answers: on, off, or no override. The second key is read only when the first is absent, so
// an unknown word under the first gives nullopt without a look at the second. Case is ignored, but
// spaces are not trimmed.
std::optional<bool> remoteSandboxOverride(const RemoteEnvironment &environment) {
    auto it = environment.constFind(QStringLiteral("QUENLARK_REMOTE_SANDBOX_ENABLED"));
    if (it == environment.cend())
        it = environment.constFind(QStringLiteral("VORN_REMOTE_SANDBOX_ENABLED"));
    if (it == environment.cend())
        return std::nullopt;
    const QString value = it->toLower();
    for (const char *word : {"1", "true", "yes", "on"})
        if (value == QLatin1String(word))
            return true;
    for (const char *word : {"0", "false", "no", "off"})
        if (value == QLatin1String(word))
            return false;
    return std::nullopt;
}

// A missing value, or one of another type such as a number, reads as off.
bool storedRemoteSandboxFlag(const QSettings &defaults) {
    const QVariant value = defaults.value(QString::fromLatin1(RemoteModeKeys::storedFlag));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI format gives a stored boolean back as its word.
    if (value.typeId() == QMetaType::QString)
        return value.toString() == QLatin1String("true");
    return false;
}

QString remoteCacheDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The system temp directory stands in when the platform names no cache location.
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString path = QDir(base).filePath(remoteCacheDirectoryName);
    QDir().mkpath(path);
    return path;
}

QString ptyWebSocketURL(const QString &url) {
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const auto match = scheme.match(url);
    if (!match.hasMatch())
        return url;
    const QString name = match.captured(1);
    if (name == QLatin1String("https"))
        return QStringLiteral("wss") + url.mid(name.size());
    if (name == QLatin1String("http"))
        return QStringLiteral("ws") + url.mid(name.size());
    return url;
}

EngineConfig remoteEngineConfig(const QUrl &baseURL, const QString &cacheDirectory) {
    EngineConfig config;
    config.engineID = "default";
    config.baseURL = baseURL.toString().toStdString();
    config.shapeProxyURL = appendingPath(baseURL, QStringLiteral("shapes")).toString().toStdString();
    config.wsPtyURL = ptyWebSocketURL(appendingPath(baseURL, QStringLiteral("pty")).toString()).toStdString();
    config.cacheDir = cacheDirectory.toStdString();
    config.cacheMaxMB = 512;
    return config;
}

// Drops a user name and password from the URL so they do not reach the log.
QString loggableURL(const QUrl &url) { return url.toString(QUrl::RemoveUserInfo); }

} // namespace Quenlark

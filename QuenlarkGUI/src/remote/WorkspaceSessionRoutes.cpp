#include "remote/WorkspaceSessionRoutes.h"

#include <QHostAddress>
#include <QStringList>

namespace Quenlark::WorkspaceSessionRoutes {

std::optional<QUrl> appendingPathSegments(const QUrl &url, const QStringList &values) {
    QString path = url.path(QUrl::FullyEncoded);
    for (const QString &value : values) {
        for (const QString &segment : value.split(u'/')) {
            if (segment == u"." || segment == u"..")
                return std::nullopt;
            if (!path.endsWith(u'/'))
                path += u'/';
            // Unreserved characters and the sub-delimiters a path segment may hold stay.
            path += QString::fromLatin1(segment.toUtf8().toPercentEncoding("!$&'()*+,;=:@"));
        }
    }
    QUrl result = url;
    result.setPath(path, QUrl::TolerantMode);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

std::optional<QUrl> sessionURL(const QUrl &baseURL, const QString &owner, const QString &repo,
                               const QString &sessionId) {
    return appendingPathSegments(baseURL, {QStringLiteral("api"), QStringLiteral("repos"), owner, repo,
                                           QStringLiteral("workspace"), QStringLiteral("sessions"), sessionId});
}

std::optional<QUrl> terminalURL(const QUrl &baseURL, const QString &owner, const QString &repo,
                                const QString &sessionId) {
    auto session = sessionURL(baseURL, owner, repo, sessionId);
    if (!session)
        return std::nullopt;
    auto terminal = appendingPathSegments(*session, {QStringLiteral("terminal")});
    if (!terminal)
        return std::nullopt;
    const QString scheme = terminal->scheme().toLower();
    if (scheme == u"http")
        terminal->setScheme(QStringLiteral("ws"));
    else if (scheme == u"https")
        terminal->setScheme(QStringLiteral("wss"));
    if (!terminal->isValid())
        return baseURL;
    return terminal;
}

bool mayCarryBearer(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"wss")
        return true;
    const QString host = url.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace Quenlark::WorkspaceSessionRoutes

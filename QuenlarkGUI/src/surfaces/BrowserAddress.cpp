/*
 * Turns typed text into a URL by trying its forms in a fixed order: text with a scheme is parsed
 * as it stands, local hosts and other text with a colon get http, text without a dot becomes a
 * search, and the rest gets https. Each test relies on the earlier ones having failed, so the
 * order matters. The overloads taking settings only look up the engine and pass it on.
 */
#include "surfaces/BrowserAddress.h"

#include "foundation/AppSettings.h"

#include <array>

namespace Quenlark {

namespace {

struct EngineEndpoint {
    BrowserSearchEngine engine;
    const char *text;
    const char *endpoint;
};

// Rows must stand in the order of the enum's values, because browserSearchEngineText and
// browserSearchURL use the value as an index.
constexpr std::array<EngineEndpoint, 3> engines{{
    {BrowserSearchEngine::duckDuckGo, "duckduckgo", "https://duckduckgo.com/"},
    {BrowserSearchEngine::google, "google", "https://www.google.com/search"},
    {BrowserSearchEngine::bing, "bing", "https://www.bing.com/search"},
}};

constexpr std::array<const char *, 8> knownSchemes{"http", "https",       "file",   "about",
                                                   "data", "view-source", "mailto", "ftp"};

// The scheme of a text that names one: a known scheme, or any scheme
// followed by "//". "localhost:3000" and "192.168.1.5:3000" have none.
bool hasScheme(const QString &text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0)
        return false;
    const QString scheme = text.first(colon);
    if (!scheme[0].isLetter())
        return false;
    // isLetterOrNumber accepts letters of any script, so the limit of 127 keeps the scheme to
    // ASCII.
    for (QChar c : scheme)
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.') || c.unicode() > 127)
            return false;
    for (const char *known : knownSchemes)
        if (scheme.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    return text.mid(colon + 1).startsWith(QLatin1String("//"));
}

std::optional<QUrl> parsed(const QString &text) {
    // Strict mode rejects malformed text instead of mending it, and the caller then gets none.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

BrowserSearchEngine browserSearchEngine(const QString &storedText) {
    // The comparison is case-sensitive, so "Google" matches no row and gives DuckDuckGo.
    for (const auto &entry : engines)
        if (storedText == QLatin1String(entry.text))
            return entry.engine;
    return BrowserSearchEngine::duckDuckGo;
}

QString browserSearchEngineText(BrowserSearchEngine engine) {
    return QString::fromLatin1(engines[std::size_t(engine)].text);
}

std::optional<QUrl> browserSearchURL(const QString &words, BrowserSearchEngine engine) {
    QUrl url(QString::fromLatin1(engines[std::size_t(engine)].endpoint));
    // Encoding the words first keeps "&", "+" and "#" inside the value: "c++ & c" becomes
    // "q=c%2B%2B%20%26%20c".
    url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(words)), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> normalizedBrowserURL(const QString &text, BrowserSearchEngine engine) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (hasScheme(trimmed))
        return parsed(trimmed);
    const QString lower = trimmed.toLower();
    if (lower.startsWith(QLatin1String("localhost")) || lower.startsWith(QLatin1String("127.0.0.1")) ||
        trimmed.contains(u':'))
        return parsed(QStringLiteral("http://") + trimmed);
    if (!trimmed.contains(u'.'))
        return browserSearchURL(trimmed, engine);
    return parsed(QStringLiteral("https://") + trimmed);
}

std::optional<QUrl> browserSearchURL(const QString &words, const AppSettings &settings) {
    return browserSearchURL(words, browserSearchEngine(settings.stringValue(SettingsKey::browserSearchEngine)));
}

std::optional<QUrl> normalizedBrowserURL(const QString &text, const AppSettings &settings) {
    return normalizedBrowserURL(text, browserSearchEngine(settings.stringValue(SettingsKey::browserSearchEngine)));
}

} // namespace Quenlark

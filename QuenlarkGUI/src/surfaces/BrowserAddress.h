#pragma once
// The browser address field's rules: a text becomes the URL to open, and
// words go to the web search engine chosen in the settings
// (settings.browserSearchEngine: "duckduckgo", "google" or "bing"; anything
// else means DuckDuckGo). A text has a scheme only when it is a known one or
// is followed by "//", so "localhost:3000" opens http://localhost:3000.

#include <QString>
#include <QUrl>

#include <optional>

namespace Quenlark {

class AppSettings;

enum class BrowserSearchEngine { duckDuckGo, google, bing };

BrowserSearchEngine browserSearchEngine(const QString &storedText);
QString browserSearchEngineText(BrowserSearchEngine engine);

std::optional<QUrl> browserSearchURL(const QString &words, BrowserSearchEngine engine);
std::optional<QUrl> normalizedBrowserURL(const QString &text, BrowserSearchEngine engine);

// The same, with the engine read from the settings at each call.
std::optional<QUrl> browserSearchURL(const QString &words, const AppSettings &settings);
std::optional<QUrl> normalizedBrowserURL(const QString &text, const AppSettings &settings);

} // namespace Quenlark

#include "surfaces/BrowserSurfaceViewModel.h"

#include "foundation/AppSettings.h"
#include "surfaces/BrowserAddress.h"

namespace Quenlark {

BrowserSurfaceViewModel::BrowserSurfaceViewModel(QObject *parent) : QObject(parent) {}

void BrowserSurfaceViewModel::setSurfaceId(const QString &id) {
    if (m_surfaceId == id)
        return;
    m_surfaceId = id;
    emit surfaceIdChanged();
}

void BrowserSurfaceViewModel::setStoredAddress(const QString &address) {
    if (m_storedAddress == address)
        return;
    const bool first = m_storedAddress.isEmpty() && m_addressText.isEmpty();
    m_storedAddress = address;
    emit storedAddressChanged();
    // A new stored address replaces the field's text; typed text otherwise stays.
    if ((first || !address.isEmpty()) && address != m_addressText)
        setAddressText(address);
}

void BrowserSurfaceViewModel::setWorkspace(BrowserSurfaceWorkspace *workspace) {
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    emit workspaceChanged();
}

void BrowserSurfaceViewModel::setAddressText(const QString &text) {
    if (m_addressText == text)
        return;
    m_addressText = text;
    emit addressTextChanged();
}

std::optional<QUrl> BrowserSurfaceViewModel::normalized(const QString &text) const {
    const AppSettings *settings = m_settings ? m_settings : m_workspace ? m_workspace->browserSettings() : nullptr;
    return settings ? normalizedBrowserURL(text, *settings)
                    : normalizedBrowserURL(text, browserSearchEngine(QString()));
}

QUrl BrowserSurfaceViewModel::addressToLoad(const QUrl &currentPageURL) const {
    if (m_storedAddress.isEmpty())
        return {};
    const std::optional<QUrl> url = normalized(m_storedAddress);
    if (!url || currentPageURL.toString(QUrl::FullyEncoded) == url->toString(QUrl::FullyEncoded))
        return {};
    return *url;
}

QUrl BrowserSurfaceViewModel::go() {
    const std::optional<QUrl> url = normalized(m_addressText);
    if (!url)
        return {};
    const QString text = url->toString(QUrl::FullyEncoded);
    setAddressText(text);
    if (m_workspace)
        m_workspace->updateBrowserSurface(m_surfaceId, text, std::nullopt);
    return *url;
}

void BrowserSurfaceViewModel::pageTitleChanged(const QString &title) {
    if (title.isEmpty())
        return;
    if (m_workspace)
        m_workspace->updateBrowserSurface(m_surfaceId, std::nullopt, title);
}

void BrowserSurfaceViewModel::pageURLChanged(const QUrl &url) {
    if (url.isEmpty())
        return;
    const QString text = url.toString(QUrl::FullyEncoded);
    setAddressText(text);
    if (m_workspace)
        m_workspace->updateBrowserSurface(m_surfaceId, text, std::nullopt);
}

} // namespace Quenlark

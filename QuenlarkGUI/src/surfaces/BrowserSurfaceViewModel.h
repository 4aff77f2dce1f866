#pragma once
// BrowserSurfaceViewModel: the state and decisions of one browser surface's
// view (toolbar and page); the view lays out and hands the page's title and
// address in. What the address field holds is the user's until the page or
// the stored address moves on. Main thread only.

#include "surfaces/BrowserSurfaceWorkspace.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qqmlintegration.h>

namespace Quenlark {

class AppSettings;

class BrowserSurfaceViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString surfaceId READ surfaceId WRITE setSurfaceId NOTIFY surfaceIdChanged)
    // The surface's stored address (restored from the session), or empty.
    Q_PROPERTY(QString storedAddress READ storedAddress WRITE setStoredAddress NOTIFY storedAddressChanged)
    Q_PROPERTY(Quenlark::BrowserSurfaceWorkspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString addressText READ addressText WRITE setAddressText NOTIFY addressTextChanged)

public:
    explicit BrowserSurfaceViewModel(QObject *parent = nullptr);

    QString surfaceId() const { return m_surfaceId; }
    void setSurfaceId(const QString &id);
    QString storedAddress() const { return m_storedAddress; }
    void setStoredAddress(const QString &address);
    BrowserSurfaceWorkspace *workspace() const { return m_workspace; }
    void setWorkspace(BrowserSurfaceWorkspace *workspace);
    QString addressText() const { return m_addressText; }
    void setAddressText(const QString &text);
    // Settings other than the workspace's (tests).
    void setSettings(const AppSettings *settings) { m_settings = settings; }

    // The stored address the page should load, or an empty URL when there is
    // none or the page shows it already (a page reached by links is not reloaded).
    Q_INVOKABLE QUrl addressToLoad(const QUrl &currentPageURL) const;
    // Go to what the field holds: the URL to load now (the field and the
    // workspace take its text), or an empty URL when the text makes none.
    Q_INVOKABLE QUrl go();
    // The page reports its title and address.
    Q_INVOKABLE void pageTitleChanged(const QString &title);
    Q_INVOKABLE void pageURLChanged(const QUrl &url);

signals:
    void surfaceIdChanged();
    void storedAddressChanged();
    void workspaceChanged();
    void addressTextChanged();

private:
    std::optional<QUrl> normalized(const QString &text) const;

    QString m_surfaceId;
    QString m_storedAddress;
    QPointer<BrowserSurfaceWorkspace> m_workspace;
    QString m_addressText;
    const AppSettings *m_settings = nullptr;
};

} // namespace Quenlark

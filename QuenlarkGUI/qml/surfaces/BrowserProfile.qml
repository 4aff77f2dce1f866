import QtWebEngine

// The browser's one persistent profile, made once per engine by
// BrowserSurfaceRegistry: cookies, cache and storage kept between runs under
// the name "browser", shared by every browser surface and by nothing else.
WebEngineProfile {
    storageName: "browser"
    offTheRecord: false
    httpCacheType: WebEngineProfile.DiskHttpCache
    persistentCookiesPolicy: WebEngineProfile.AllowPersistentCookies
}

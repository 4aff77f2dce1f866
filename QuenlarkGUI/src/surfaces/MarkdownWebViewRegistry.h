#pragma once
// MarkdownWebViewRegistry: the web views of markdown surfaces
// (MarkdownWebView.qml: an off-the-record profile of its own, a page that may
// reach neither files nor remote addresses). A surface's web view is released
// when the markdown registry replaces or removes its model.

#include "surfaces/SurfaceWebViewRegistry.h"

#include <qqmlintegration.h>

class QJSEngine;

namespace Quenlark {

class MarkdownWebViewRegistry : public SurfaceWebViewRegistry {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit MarkdownWebViewRegistry(QQmlEngine *engine, QObject *parent = nullptr);
    static MarkdownWebViewRegistry *create(QQmlEngine *engine, QJSEngine *);
    static MarkdownWebViewRegistry *forEngine(QQmlEngine *engine);
};

} // namespace Quenlark

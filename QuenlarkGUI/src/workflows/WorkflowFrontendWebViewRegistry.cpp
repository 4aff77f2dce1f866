#include "workflows/WorkflowFrontendWebViewRegistry.h"

namespace Quenlark {

WorkflowFrontendWebViewRegistry::WorkflowFrontendWebViewRegistry(QQmlEngine *engine, QObject *parent)
    : SurfaceWebViewRegistry(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Workflows/WorkflowFrontendWebView.qml")),
                             parent) {}

WorkflowFrontendWebViewRegistry *WorkflowFrontendWebViewRegistry::create(QQmlEngine *engine, QJSEngine *) {
    return new WorkflowFrontendWebViewRegistry(engine);
}

} // namespace Quenlark

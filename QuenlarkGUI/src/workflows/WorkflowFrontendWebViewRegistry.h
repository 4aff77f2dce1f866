#pragma once
// WorkflowFrontendWebViewRegistry: the web views of workflow front-ends, kept
// by their surface identifier ("workflow-frontend-<workflow id>-<manifest
// id>") for the rest of the process, so showing a front-end again reuses its
// page. Each view has an off-the-record profile of its own
// (WorkflowFrontendWebView.qml), never the browser surfaces' profile.

#include "surfaces/SurfaceWebViewRegistry.h"

#include <qqmlintegration.h>

class QJSEngine;

namespace Quenlark {

class WorkflowFrontendWebViewRegistry : public Quenlark::SurfaceWebViewRegistry {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit WorkflowFrontendWebViewRegistry(QQmlEngine *engine, QObject *parent = nullptr);
    static WorkflowFrontendWebViewRegistry *create(QQmlEngine *engine, QJSEngine *);
};

} // namespace Quenlark

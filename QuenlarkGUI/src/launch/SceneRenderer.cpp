/*
 * Gathers a few facts about the process, decides from them alone whether Qt Quick draws in
 * software, and applies that decision. The flag softwareSceneInUse returns also covers a software
 * backend named in QT_QUICK_BACKEND. The last two functions take such a flag and change
 * process-wide settings.
 */
#include "launch/SceneRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace Quenlark {

bool prefersSoftwareScene(const SceneRendererFacts &facts) {
    if (facts.chosenByUser)
        return false;
    return facts.softwareGlForced || !facts.gpuPresent;
}

SceneRendererFacts sceneRendererFactsOfProcess() {
    SceneRendererFacts facts;
    facts.chosenByUser = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    // Unset, empty, "0" and "false" in any letter case count as not forced; any other value, "1"
    // for example, counts as forced.
    facts.softwareGlForced = !forced.isEmpty() && forced != "0" && forced.toLower() != "false";
    // QDir lists device nodes only under the System filter.
    facts.gpuPresent =
        !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    return facts;
}

bool chooseSceneRenderer() {
    if (!prefersSoftwareScene(sceneRendererFactsOfProcess()))
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

bool softwareSceneInUse(bool chosen) { return chosen || qgetenv("QT_QUICK_BACKEND") == "software"; }

bool grantSoftwareFramesAtOnce(bool softwareScene) {
    if (!softwareScene || qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        return false;
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    return true;
}

void prepareWebViews(bool softwareScene) {
    if (!softwareScene)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace Quenlark

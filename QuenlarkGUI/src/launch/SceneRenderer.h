#pragma once
// The renderer of the application's windows. Where no GPU is present, OpenGL
// is a software rasteriser that redraws the whole window for every change (a
// blinking cursor, one echoed character) and compiles every shader at
// start-up; Qt Quick's own software renderer repaints only what changed and
// compiles nothing. A GPU keeps the accelerated renderer, and a renderer chosen
// through Qt's own variables (QT_QUICK_BACKEND, QSG_RHI_BACKEND) stands.

namespace Quenlark {

struct SceneRendererFacts {
    bool chosenByUser = false;     // QT_QUICK_BACKEND or QSG_RHI_BACKEND is set
    bool softwareGlForced = false; // LIBGL_ALWAYS_SOFTWARE asks Mesa for its rasteriser
    bool gpuPresent = false;       // a render node under /dev/dri
};

// Whether the windows draw with Qt Quick's software renderer.
bool prefersSoftwareScene(const SceneRendererFacts &facts);

SceneRendererFacts sceneRendererFactsOfProcess();

// Applies the choice for this process; before the first window. True when it
// chose the software renderer.
bool chooseSceneRenderer();

// Whether this process's windows draw with the software renderer: chosen above
// or through QT_QUICK_BACKEND.
bool softwareSceneInUse(bool chosen);

// A change in a window asks Qt for a frame, which Qt grants from a timer of
// QT_QPA_UPDATE_IDLE_TIME ms (5 by default) to gather the changes that follow.
// The software renderer draws on the main thread and is done in well under
// that, so every echoed key would wait the whole interval for its frame: with
// it, the frame is granted at the next pass of the event loop. Changes that
// arrive while a frame is being drawn still share the next one. A value the
// user set stands; the accelerated renderers keep Qt's default. Before the
// application object. True when it set the interval.
bool grantSoftwareFramesAtOnce(bool softwareScene);

// Readies the process for web views, before the application object, without
// loading the web engine: that loads with the first web view. Where the windows
// draw with OpenGL the engine shares their contexts, which has to be asked for
// now (Qt::AA_ShareOpenGLContexts, what QtWebEngineQuick::initialize() does);
// under the software renderer nothing shares them, and the context the engine
// reads is made with the first web view (SurfaceWebViewRegistry).
void prepareWebViews(bool softwareScene);

} // namespace Quenlark

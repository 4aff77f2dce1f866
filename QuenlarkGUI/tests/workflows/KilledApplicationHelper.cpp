// An application in miniature for the kill test: with the real process code it
// starts what the app starts on its own, an engine call that does not answer
// (the `quenlark` stand-in in its "hang" scenario), the all-runs event stream
// and a workflow front-end server, then runs its event loop until it is
// killed. Arguments: the `quenlark` tool, the project directory, the bundle's
// server script. The test finds the children by their command lines.

#include "gateway/CommandRunner.h"
#include "gateway/RuntimeEventStream.h"
#include "process/ProcessThreadPool.h"
#include "workflows/WorkflowFrontendServerController.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <quenlark> <project> <server.ts>\n", argv[0]);
        return 2;
    }
    const std::string tool = argv[1];
    const std::string project = argv[2];

    Quenlark::processThreadPool()->start([tool, project] {
        (void)Quenlark::runEngineCommand({tool, "ps", "--format", "json"}, project, {});
    });
    Quenlark::RuntimeEventStream stream({tool, "runtime", "stream", "streamRunEvents"}, project, "{}");

    Quenlark::WorkflowFrontendDescriptor bundle;
    bundle.serverScriptPath = argv[3];
    bundle.manifest.id = "app";
    bundle.manifest.name = "App";
    Quenlark::WorkflowFrontendServerController frontend(bundle, QString::fromStdString(project));
    frontend.start();
    return app.exec();
}

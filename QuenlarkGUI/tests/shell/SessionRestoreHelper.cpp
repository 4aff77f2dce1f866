// Stands in for the application in the restore test: opens the window's
// session store of a folder, adds a terminal tab, waits for its daemon
// session, types into the shell, saves, prints "READY <terminal id>
// <session id>" and waits to be killed.
#include "shell/AppServices.h"
#include "shell/WindowSessionStore.h"

#include "terminal/SessionController.h"
#include "workspaces/SessionStore.h"

#include <QGuiApplication>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace Quenlark;

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // Services as the application's root builds them.
    AppServices services(AppServices::Options{AppModes::fromProcess()});
    const auto store = windowSessionStore(services, QString::fromLocal8Bit(argv[1]));
    const QString id = store->addTerminal(QStringLiteral("Kept"));
    const auto sessionId = [&]() -> std::optional<QString> {
        for (const auto &r : store->terminalTabs())
            if (r.terminalId == id)
                return r.sessionId;
        return std::nullopt;
    };
    if (!QTest::qWaitFor([&] { return sessionId().has_value(); }, 60000))
        return 3;
    const auto sent =
        QCoro::waitFor(services.terminalSet().sessions().send(sessionId()->toStdString(), "echo kept-$((6*7))", true));
    if (!sent)
        return 4;
    store->saveNow();
    std::printf("READY %s %s\n", qPrintable(id), qPrintable(*sessionId()));
    std::fflush(stdout);
    return app.exec();
}

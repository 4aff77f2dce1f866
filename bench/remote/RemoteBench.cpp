// Remote mode's boot: the time from the sign-in model turning signedIn to the
// controller's `active` (flags fetch, core runtime and session, baseline
// subscriptions, first workspaces snapshot) against quenlark-cloud on
// loopback, beside one raw HTTP round trip to the same service in the same
// run. Prints median and p90 of each over the given number of rounds.
#include "remote/AuthViewModel.h"
#include "remote/InMemoryTokenStore.h"
#include "remote/NetworkHTTPTransport.h"
#include "remote/RemoteModeController.h"
#include "remote/RemoteSignInStack.h"
#include "remote/SystemBrowserAuthorizeDriver.h"
#include "remote/TokenManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Quenlark;

namespace {

// Runs the main thread's event loop until the condition holds, since replies and signals arrive
// through it. The condition is tested before the deadline, so one that already holds succeeds at
// once. The loop spins without sleeping, which keeps the delay in noticing a change small beside
// the times measured.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Takes a copy, so the caller's order stays. Picks the nearest rank without interpolating: for 20
// values, p 0.5 gives index 10 and p 0.9 gives 17.6, cut to 17. The values must not be empty,
// which holds because there is at least one round.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Text that is no number becomes 0 and is raised to 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    // Declared before the process, so it is destroyed after it: the service is killed first, then
    // the directory with its port file is removed.
    QTemporaryDir scratch;
    const QString portFile = scratch.filePath(QStringLiteral("port"));
    QProcess cloud;
    cloud.start(QString::fromUtf8(QUENLARK_CLOUD_BIN),
                {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
                 QStringLiteral("--exit-with-parent"), QStringLiteral("--demo"), QStringLiteral("--token"),
                 QStringLiteral("bench-token"), QStringLiteral("--live-timeout-ms"), QStringLiteral("1000")});
    // A missing file has size 0, so this waits through both its absence and its emptiness.
    if (!waitFor([&] { return QFile(portFile).size() > 0; })) {
        std::fprintf(stderr, "remote_bench: quenlark-cloud did not start\n");
        return 1;
    }
    QThread::msleep(50);
    QFile file(portFile);
    file.open(QIODevice::ReadOnly);
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/").arg(file.readAll().trimmed().toUShort()));

    NetworkHTTPTransport transport;
    std::vector<double> raw;
    for (int i = 0; i < rounds; ++i) {
        HTTPRequest request;
        request.url = appendingPath(base, QStringLiteral("__admin/health"));
        QElapsedTimer timer;
        timer.start();
        // Blocks in a nested event loop until the reply is in; the request is built before the
        // timer starts.
        auto answer = QCoro::waitFor(transport.send(request));
        raw.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!answer || answer->statusCode != 200) {
            std::fprintf(stderr, "remote_bench: the raw request failed\n");
            return 1;
        }
    }

    std::vector<double> boots;
    for (int i = 0; i < rounds; ++i) {
        // A new set of objects for each round, starting from an empty token store. The settings
        // file and cache directory keep their paths, so later rounds can find what earlier ones
        // left there. Each object is declared before those that point to it and so outlives them.
        OAuth2Client client(remoteOAuthConfig(base), &transport);
        InMemoryTokenStore store;
        TokenManager tokens(&client, &store);
        // Opens no browser: the session comes from the token store.
        SystemBrowserAuthorizeDriver driver([](const QUrl &) { return false; });
        AuthViewModel auth(&client, &tokens, &driver, QStringLiteral("quenlark"));
        QSettings settings(scratch.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("remote_sandbox_enabled"), true);
        RemoteModeController::Options options;
        options.defaults = &settings;
        options.authModel = &auth;
        options.cacheDirectory = scratch.filePath(QStringLiteral("cache"));
        RemoteModeController remote(std::move(options));
        // A stored session comes back: restoringSession, then signedIn.
        QCoro::waitFor(store.save(OAuth2Tokens{QStringLiteral("bench-token"), QStringLiteral("r"),
                                               QDateTime::currentDateTimeUtc().addSecs(3600), std::nullopt}));
        QElapsedTimer timer;
        bool signedIn = false;
        // Connected before the restore starts, so the change to signedIn can't be missed. The flag
        // lets only the first such change start the timer; a later one would restart it and
        // shorten the figure.
        QObject::connect(&auth, &AuthViewModel::phaseChanged, [&] {
            if (!signedIn && auth.phase() == AuthViewModel::Phase::signedIn) {
                signedIn = true;
                timer.start();
            }
        });
        remote.restoreStoredSession();
        // The phase alone does not end the boot; a workspace row must be there too. A round that
        // fails ends the program before any figure is printed.
        if (!waitFor([&] { return remote.phase() == RemoteModePhase::active && !remote.remoteWorkspaces().empty(); })) {
            std::fprintf(stderr, "remote_bench: round %d: no active boot (%s)\n", i,
                         qPrintable(remoteModePhaseName(remote.phase()) + u' ' + remote.phaseMessage()));
            return 1;
        }
        boots.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("rounds: %d\n", rounds);
    std::printf("signedIn -> active with the first workspace row: median %.2f ms, p90 %.2f ms\n",
                percentile(boots, 0.5), percentile(boots, 0.9));
    std::printf("raw HTTP round trip (GET __admin/health): median %.3f ms, p90 %.3f ms\n", percentile(raw, 0.5),
                percentile(raw, 0.9));
    // Divides the two medians rather than pairing rounds: 30 ms over 0.5 ms would print 60.0x.
    std::printf("ratio (median): %.1fx\n", percentile(boots, 0.5) / percentile(raw, 0.5));
    return 0;
}

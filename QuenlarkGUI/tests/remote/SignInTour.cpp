// The sign-in panel on a real X display against quenlark-cloud, signing in
// through the system-browser path (QDesktopServices, so xdg-open; the test
// runs with the test browser's xdg-open first on PATH). Saves one PNG per
// phase into the directory given as the first argument and fails when a
// phase does not show what it should.
#include "support/CloudStandin.h"

#include "remote/AuthViewModel.h"
#include "remote/InMemoryTokenStore.h"
#include "remote/SystemBrowserAuthorizeDriver.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <iostream>

// Takes one AuthViewModel through a successful sign-in and then two refused ones against a running
// cloud, and grabs the window at each stop. The client, token manager, store and driver are wired
// together in main, and the QML view reaches them through the model. Each stop starts from the
// state the one before left, so the order of the steps matters. A missed stop is counted instead
// of ending the run, and the count decides the exit code.
Q_IMPORT_QML_PLUGIN(QuenlarkRemotePlugin)

using namespace Quenlark;

namespace {

// Tests the condition before the deadline, so one that already holds returns without a wait.
// QTest::qWait runs the event loop between tries; a plain sleep would hold up the timers, replies
// and QML updates being waited for.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // QGuiApplication has already removed the options it recognises, such as -platform, so argv[1]
    // is the program's own first argument.
    if (argc < 2) {
        std::cerr << "usage: remote_tour OUTPUT_DIR\n";
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);

    testsupport::CloudStandin cloud;
    if (cloud.port() == 0) {
        std::cerr << "remote_tour: quenlark-cloud did not start\n";
        return 1;
    }
    NetworkHTTPTransport transport;
    OAuth2Client client({cloud.baseURL(),
                         u"quenlark-macos"_qs,
                         u"quenlark://auth/callback"_qs,
                         {u"read"_qs, u"write"_qs},
                         std::nullopt},
                        &transport);
    InMemoryTokenStore store;
    TokenManager tokens(&client, &store);
    // The browser opens a moment later, as a real one does, so the waiting phase can be seen.
    SystemBrowserAuthorizeDriver driver([](const QUrl &url) {
        // The URL is captured by value because the timer fires after this callback has returned.
        QTimer::singleShot(1500, [url] { SystemBrowserAuthorizeDriver::openInSystemBrowser(url); });
        return true;
    });
    AuthViewModel model(&client, &tokens, &driver, u"quenlark"_qs);

    QQuickView view;
    view.setColor(QColor(u"#141826"_qs));
    view.engine()->addImportPath(u"qrc:/qt/qml"_qs);
    // Has to come before setSource, which creates the root object with these values.
    view.setInitialProperties({{u"model"_qs, QVariant::fromValue(&model)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(520, 420);
    view.setSource(QUrl(u"qrc:/qt/qml/Quenlark/Remote/SignInView.qml"_qs));
    // The item lookup below uses rootObject() without a check, so a failed load must end the run
    // here.
    if (!view.errors().isEmpty() || !view.rootObject()) {
        std::cerr << "remote_tour: the panel did not load\n";
        return 1;
    }
    view.show();
    view.requestActivate();

    int failures = 0;
    auto item = [&](const char *name) { return view.rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name)); };
    // Waits for the item as well as the phase, since the panel can appear later than the model's
    // change. The picture is taken even when the wait runs out, so a failed stop still shows what
    // was on screen.
    auto shoot = [&](const QString &name, AuthViewModel::Phase phase, const char *mustShow) {
        const bool reached = waitFor([&] { return model.phase() == phase && item(mustShow) != nullptr; });
        QTest::qWait(500); // the phase area fades in
        const QString path = output + u"/"_qs + name;
        const bool saved = view.grabWindow().save(path);
        std::cout << (reached && saved ? "saved " : "FAILED ") << path.toStdString() << " ("
                  << model.phaseName().toStdString() << ")\n";
        if (!reached || !saved)
            ++failures;
    };

    shoot(u"signin-1-signed-out.png"_qs, AuthViewModel::Phase::signedOut, "auth.signin.primary-cta");
    // Return goes to the item with active focus. If focus does not arrive, the sign-in does not
    // start and the next stop counts the failure.
    waitFor([&] { return item("auth.signin.primary-cta") && item("auth.signin.primary-cta")->hasActiveFocus(); });
    QTest::keyClick(&view, Qt::Key_Return);
    shoot(u"signin-2-opening-browser.png"_qs, AuthViewModel::Phase::signingIn, "auth.signin.cancel");
    shoot(u"signin-3-signed-in.png"_qs, AuthViewModel::Phase::signedIn, "auth.signin.signedIn");
    // The phase alone does not show that the tokens reached the store.
    if (!store.current())
        ++failures;

    QCoro::waitFor(model.signOutAsync());
    // The fault names the token endpoint, so the refusal comes when tokens are requested. A 403
    // with this error code must lead to the waitlist panel, not the general error.
    cloud.admin(u"POST"_qs, u"/__admin/faults"_qs,
                R"([{"path":"/api/oauth2/token","action":"status","status":403,
                     "body":"{\"error\":\"access_not_yet_granted\",\"error_description\":\"Your account is on the waitlist for the cloud beta.\"}"}])");
    model.signIn();
    shoot(u"signin-4-access-not-granted.png"_qs, AuthViewModel::Phase::whitelistDenied, "auth.whitelist.root");

    QCoro::waitFor(model.signOutAsync());
    // The 503 body is HTML with no OAuth error to read, and must still end in the error phase.
    cloud.admin(u"POST"_qs, u"/__admin/faults"_qs,
                R"([{"path":"/api/oauth2/token","action":"status","status":503,"body":"<html>maintenance</html>"}])");
    model.signIn();
    shoot(u"signin-5-error.png"_qs, AuthViewModel::Phase::error, "auth.signin.error");
    return failures == 0 ? 0 : 1;
}

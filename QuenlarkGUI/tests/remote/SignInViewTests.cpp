// The sign-in panels loaded offscreen in every phase, with their key items.
#include "RemoteTestSupport.h"

#include "remote/AuthViewModel.h"
#include "remote/InMemoryTokenStore.h"
#include "remote/SystemBrowserAuthorizeDriver.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

using namespace Quenlark;
using Quenlark::Testing::answer;
using Quenlark::Testing::ScriptedTransport;

namespace {

// The sign-in view over a real model, client and token manager, with the network and the browser
// step replaced by scripted ones. Each scenario builds a new Panel, so no tokens or phase carry
// over.
struct Panel {
    explicit Panel(ScriptedTransport::Responder responder = {}) : transport(std::move(responder)) {
        view.engine()->addImportPath(u"qrc:/qt/qml"_qs);
        view.setInitialProperties({{u"model"_qs, QVariant::fromValue(&model)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(480, 400);
        view.setSource(QUrl(u"qrc:/qt/qml/Quenlark/Remote/SignInView.qml"_qs));
    }
    // Gives null both when the view failed to load and when the current phase has no such item, so
    // tests can also check that something is absent.
    QQuickItem *find(const char *name) const {
        return view.rootObject() ? view.rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
    }
    // A missing item gives an empty string, so a comparison with the expected label fails as a
    // normal expectation instead of crashing.
    QString text(const char *name) const {
        auto *item = find(name);
        return item ? item->property("text").toString() : QString();
    }

    // The order of these members matters: each object takes pointers to ones above it. They are
    // destroyed in reverse, so the view and its bindings go while the model still exists.
    ScriptedTransport transport;
    OAuth2Client client{{QUrl(u"http://127.0.0.1:9"_qs), u"id"_qs, u"quenlark://auth/callback"_qs, {}, {}}, &transport};
    InMemoryTokenStore store;
    TokenManager tokens{&client, &store};
    MockAuthorizeSessionDriver driver;
    AuthViewModel model{&client, &tokens, &driver, u"quenlark"_qs};
    QQuickView view;
};

} // namespace

TEST(SignInView, EveryPhaseShowsItsPanel) {
    {
        Panel panel;
        ASSERT_TRUE(panel.view.errors().isEmpty()) << panel.view.errors().first().toString().toStdString();
        ASSERT_NE(panel.view.rootObject(), nullptr);
        EXPECT_EQ(panel.view.rootObject()->objectName(), u"auth.signin.root");
        EXPECT_EQ(panel.text("auth.signin.primary-cta"), u"Continue with browser");
        EXPECT_GE(panel.find("auth.signin.primary-cta")->width(), 220);
        // The first panel fades in too, rather than staying transparent.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (panel.find("auth.signin.primary-cta")->parentItem()->opacity()) == (1.0); }));
    }
    {
        // The driver keeps its default behavior, and the scripted answer supplies both tokens,
        // which completes the sign-in.
        Panel panel([](const HTTPRequest &) { return answer(200, R"({"access_token":"a","refresh_token":"r"})"); });
        QCoro::waitFor(panel.model.signInAsync());
        // The model has finished by now, but the view swaps its panels through the event loop, so
        // the items are waited for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.find("auth.signin.signedIn") != nullptr; }));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return panel.find("auth.signin.primary-cta") == nullptr; })); // the old panel goes on the next turn
        EXPECT_EQ(panel.text("auth.signin.signOut"), u"Sign out");
    }
    {
        Panel panel;
        // The failure comes from the browser step, before any token answer matters. Its message
        // must reach the panel unchanged, line break included.
        panel.driver.behavior = MockAuthorizeSessionDriver::Error{u"The browser could not be opened.\nTry again."_qs};
        QCoro::waitFor(panel.model.signInAsync());
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.find("auth.signin.error") != nullptr; }));
        EXPECT_EQ(panel.text("auth.signin.errorMessage"), u"The browser could not be opened.\nTry again.");
        EXPECT_EQ(panel.text("auth.signin.retry"), u"Try again");
    }
    {
        // A refusal by the whitelist gets its own panel, and the server's error_description
        // becomes the text shown.
        Panel panel([](const HTTPRequest &) {
            return answer(403,
                          R"({"error":"whitelist_denied","error_description":"Your team has not been invited yet."})");
        });
        QCoro::waitFor(panel.model.signInAsync());
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.find("auth.whitelist.root") != nullptr; }));
        EXPECT_EQ(panel.text("auth.whitelist.message"), u"Your team has not been invited yet.");
        EXPECT_EQ(panel.find("auth.signin.retry"), nullptr); // no way to start over here
    }
}

// Builds its own driver, model and view because the sign-in must stay pending while keys are
// pressed. Only the client and token manager are borrowed from the Panel, which is declared first
// and so outlives them.
TEST(SignInView, ReturnStartsTheSignInAndNoSecondOneWhileItRuns) {
    Panel panel;
    // Returning true reports that the browser was opened, so the driver goes on waiting for a
    // callback.
    SystemBrowserAuthorizeDriver browser([](const QUrl &) { return true; }); // the browser never answers
    AuthViewModel model(&panel.client, &panel.tokens, &browser, u"quenlark"_qs);
    QQuickView view;
    view.engine()->addImportPath(u"qrc:/qt/qml"_qs);
    view.setInitialProperties({{u"model"_qs, QVariant::fromValue(&model)}});
    view.setSource(QUrl(u"qrc:/qt/qml/Quenlark/Remote/SignInView.qml"_qs));
    view.show();
    // Active focus needs an active window, so unlike the Panel views this one is shown and
    // activated.
    view.requestActivate();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.rootObject()->findChild<QQuickItem *>(u"auth.signin.primary-cta"_qs)->hasActiveFocus(); }));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (model.phase()) == (AuthViewModel::Phase::signingIn); }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.rootObject()->findChild<QQuickItem *>(u"auth.signin.cancel"_qs) != nullptr; }));
    // The old button must be gone before the second Return; otherwise the key could still reach it
    // and the check would say nothing about the new panel.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.rootObject()->findChild<QQuickItem *>(u"auth.signin.primary-cta"_qs) == nullptr; }));
    QTest::keyClick(&view, Qt::Key_Return); // nothing to press
    // Ends the pending wait. A cancelled sign-in has to return to signedOut rather than show an
    // error.
    model.cancelSignIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (model.phase()) == (AuthViewModel::Phase::signedOut); }));
}

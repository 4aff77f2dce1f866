// Remote mode against quenlark-cloud on loopback with the real core library:
// the browser sign-in (the test browser stands in for the user's), the boot
// to `active`, remote runs listed and one cancelled by a write, and sign-out
// revoking the tokens and tearing the session down; then the same boot over
// TLS with a stored session.
#include "RemoteTestSupport.h"

#include "bridge/QuenlarkSessionLifecycle.h"
#include "gateway/QuenlarkRemoteProvider.h"
#include "models/RunSummary.h"
#include "remote/AuthViewModel.h"
#include "remote/InMemoryTokenStore.h"
#include "remote/NetworkHTTPTransport.h"
#include "remote/RemoteModeController.h"
#include "remote/RemoteSignInStack.h"
#include "remote/SystemBrowserAuthorizeDriver.h"
#include "remote/TokenManager.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

bool openInTestBrowser(const QUrl &url) {
    return QProcess::startDetached(QString::fromUtf8(QUENLARK_TEST_BROWSER_BIN), {url.toString(QUrl::FullyEncoded)});
}

// quenlark-cloud on a free port, plain or with `tls` (certificate and key files).
class Cloud {
public:
    explicit Cloud(QStringList extra = {}) {
        const QString portFile = m_dir.filePath(u"port"_qs);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QString::fromUtf8(QUENLARK_CLOUD_BIN),
                        QStringList{u"--port"_qs, u"0"_qs, u"--port-file"_qs, portFile, u"--exit-with-parent"_qs,
                                    u"--live-timeout-ms"_qs, u"1000"_qs} +
                            extra);
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && !QFile::exists(portFile))
            QThread::msleep(20);
        QThread::msleep(50);
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly))
            m_port = file.readAll().trimmed().toUShort();
        m_scheme = extra.contains(u"--tls-cert"_qs) ? u"https"_qs : u"http"_qs;
    }
    ~Cloud() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    quint16 port() const { return m_port; }
    QUrl baseURL() const { return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(m_scheme).arg(m_port)); }

    QJsonDocument admin(const QString &method, const QString &path, const QByteArray &body = {}) {
        HTTPRequest request;
        request.method = method;
        request.url = baseURL().resolved(QUrl(path));
        if (!body.isEmpty()) {
            request.body = body;
            request.setHeader("Content-Type", "application/json");
        }
        auto result = QCoro::waitFor(m_transport.send(request));
        return result ? QJsonDocument::fromJson(result->body) : QJsonDocument();
    }
    void seed() {
        admin(u"POST"_qs, u"/__admin/rows/workspaces"_qs,
              R"({"workspace_id":"ws-e2e","repo_owner":"acme","repo_name":"app","name":"e2e","status":"running",
                  "updated_at":"2026-01-05T09:30:00Z"})");
        admin(u"POST"_qs, u"/__admin/rows/workflow_runs"_qs,
              R"([{"run_id":"run-a","workspace_id":"ws-e2e","workflow_slug":"review","status":"running"},
                  {"run_id":"run-b","workspace_id":"ws-e2e","workflow_slug":"deploy","status":"running"}])");
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_scheme;
    NetworkHTTPTransport m_transport;
};

// The sign-in the controller is given: the stack it would build, with the
// in-memory store in place of the Secret Service.
struct SignIn {
    explicit SignIn(const QUrl &base, std::optional<OAuth2Tokens> stored = std::nullopt)
        : client(remoteOAuthConfig(base), &transport), store(std::move(stored)), driver(openInTestBrowser) {
        QCoro::waitFor(tokens.restore());
        model = std::make_unique<AuthViewModel>(&client, &tokens, &driver, u"quenlark"_qs);
    }
    NetworkHTTPTransport transport;
    OAuth2Client client;
    InMemoryTokenStore store;
    TokenManager tokens{&client, &store};
    SystemBrowserAuthorizeDriver driver;
    std::unique_ptr<AuthViewModel> model;
};

RemoteModeController::Options optionsFor(QSettings &settings, SignIn &signIn, const QString &cacheDir) {
    settings.setValue(u"remote_sandbox_enabled"_qs, true);
    RemoteModeController::Options options;
    options.defaults = &settings;
    options.authModel = signIn.model.get();
    options.cacheDirectory = cacheDir;
    return options;
}

std::optional<RunSummary> findRun(RemoteModeController &remote, const std::string &id) {
    if (!remote.runtimeProvider())
        return std::nullopt;
    for (const RunSummary &run : remote.runtimeProvider()->listRuns())
        if (run.runId == id)
            return run;
    return std::nullopt;
}

QCoro::Task<> keepResult(QCoro::Task<RemoteWriteResult> write, std::shared_ptr<std::optional<RemoteWriteResult>> out) {
    *out = co_await std::move(write);
}

} // namespace

TEST(RemoteModeEndToEnd, SignsInBootsListsAndCancelsARunThenSignsOut) {
    Cloud cloud;
    ASSERT_NE(cloud.port(), 0);
    cloud.seed();
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat);
    SignIn signIn(cloud.baseURL());
    RemoteModeController remote(optionsFor(settings, signIn, dir.filePath(u"cache"_qs)));
    ASSERT_EQ(remote.phase(), RemoteModePhase::signedOut);
    EXPECT_EQ(remoteStatusRow(remote.phase()).text, "Signed out");

    remote.signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote.phase() == RemoteModePhase::active; }, 30000))
        << remoteModePhaseName(remote.phase()).toStdString() << " " << remote.phaseMessage().toStdString();
    EXPECT_EQ(remoteStatusRow(remote.phase()).text, "Signed in");
    ASSERT_NE(remote.runtimeProvider(), nullptr);

    // The shape feed brings the seeded runs and workspace into the stores.
    ASSERT_TRUE(QTest::qWaitFor([&] { return findRun(remote, "run-a") && findRun(remote, "run-b"); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote.remoteWorkspaces().size() == 1; }, 30000));
    const auto repo = resolveRemoteRepoRef(remote.runtimeProvider()->firstWorkspaceRepo(), {});
    ASSERT_TRUE(repo.has_value());
    EXPECT_EQ(*repo, (RemoteRepoRef{"acme", "app"}));

    auto result = std::make_shared<std::optional<RemoteWriteResult>>();
    keepResult(remote.runtimeProvider()->cancelRun(*repo, "run-b"), result);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 30000));
    ASSERT_TRUE(result->value().has_value()) << result->value().error().description();
    ASSERT_TRUE(QTest::qWaitFor([&] { return findRun(remote, "run-b")->status == RunStatus::cancelled; }, 30000))
        << "the echo of the write";
    EXPECT_EQ(findRun(remote, "run-a")->status, RunStatus::running);

    QCoro::waitFor(remote.signOutAsync());
    EXPECT_EQ(remote.phase(), RemoteModePhase::signedOut);
    EXPECT_EQ(remote.runtimeProvider(), nullptr);
    EXPECT_EQ(remote.lifecycle(), nullptr);
    EXPECT_TRUE(remote.remoteWorkspaces().empty());
    EXPECT_FALSE(signIn.tokens.isSignedIn());
    const QJsonArray revocations = cloud.admin(u"GET"_qs, u"/__admin/oauth"_qs)[u"revocations"_qs].toArray();
    EXPECT_FALSE(revocations.isEmpty());
}

// A shape the service keeps starting over shows in the status row until it
// is in step again.
TEST(RemoteModeEndToEnd, AShapeTheServiceKeepsStartingOverShowsInTheStatusRowUntilInStep) {
    Cloud cloud;
    ASSERT_NE(cloud.port(), 0);
    cloud.seed();
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat);
    SignIn signIn(cloud.baseURL());
    RemoteModeController remote(optionsFor(settings, signIn, dir.filePath(u"cache"_qs)));
    remote.signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return findRun(remote, "run-a").has_value(); }, 30000))
        << remoteModePhaseName(remote.phase()).toStdString() << " " << remote.phaseMessage().toStdString();

    // Every shape request is started over until the row shows it: several
    // shapes poll at once, so a fault of a few uses could spread over them
    // and leave none of them starting over twice in a row.
    cloud.admin(u"POST"_qs, u"/__admin/faults"_qs,
                R"([{"path":"/v1/shape","action":"status","status":409,"times":-1}])");
    const auto text = [&] { return remoteStatusRow(remote.phase(), remote.phaseMessage()).text; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return text().contains(u"keeps starting it over"_qs); }, 30000))
        << text().toStdString();
    EXPECT_TRUE(text().startsWith(u"sync failing: "_qs)) << text().toStdString();
    cloud.admin(u"DELETE"_qs, u"/__admin/faults"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text() == u"Signed in"_qs; }, 60000)) << text().toStdString();
    EXPECT_TRUE(findRun(remote, "run-a").has_value());
    QCoro::waitFor(remote.signOutAsync());
}

// A shape the service keeps refusing shows in the status row; a new session
// (sign-out) clears it.
TEST(RemoteModeEndToEnd, AShapeTheServiceRefusesShowsInTheStatusRow) {
    Cloud cloud;
    ASSERT_NE(cloud.port(), 0);
    cloud.seed();
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat);
    SignIn signIn(cloud.baseURL());
    RemoteModeController remote(optionsFor(settings, signIn, dir.filePath(u"cache"_qs)));
    remote.signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return findRun(remote, "run-a").has_value(); }, 30000))
        << remoteModePhaseName(remote.phase()).toStdString() << " " << remote.phaseMessage().toStdString();
    ASSERT_EQ(remote.phase(), RemoteModePhase::active);

    cloud.admin(
        u"POST"_qs, u"/__admin/faults"_qs,
        R"([{"path":"/v1/shape","action":"status","status":400,"times":-1,"body":"{\"message\":\"bad where\"}"}])");
    const auto text = [&] { return remoteStatusRow(remote.phase(), remote.phaseMessage()).text; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return text().startsWith(u"sync failing: "_qs); }, 30000))
        << text().toStdString();
    EXPECT_TRUE(text().endsWith(u": 400 bad where"_qs)) << text().toStdString();
    EXPECT_EQ(remote.phase(), RemoteModePhase::active);
    QCoro::waitFor(remote.signOutAsync());
    EXPECT_EQ(remote.phaseMessage(), QString());
}

// A test CA and a certificate it signed for 127.0.0.1, made once per process
// (OpenSSL keeps the trust store it first read); empty when openssl failed.
QString testCertificates() {
    static QTemporaryDir certs;
    static const bool made = [] {
        const QString d = certs.path();
        auto run = [](const QStringList &args) {
            QProcess process;
            process.start(u"/usr/bin/openssl"_qs, args);
            return process.waitForFinished(30000) && process.exitCode() == 0;
        };
        QFile ext(d + u"/ext"_qs);
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        ext.close();
        const bool ok =
            run({u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs, u"ec_paramgen_curve:prime256v1"_qs,
                 u"-nodes"_qs, u"-keyout"_qs, d + u"/ca.key"_qs, u"-subj"_qs, u"/CN=Quenlark Test CA"_qs, u"-days"_qs,
                 u"2"_qs, u"-out"_qs, d + u"/ca.crt"_qs}) &&
            run({u"req"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs, u"ec_paramgen_curve:prime256v1"_qs, u"-nodes"_qs,
                 u"-keyout"_qs, d + u"/host.key"_qs, u"-subj"_qs, u"/CN=localhost"_qs, u"-out"_qs,
                 d + u"/host.csr"_qs}) &&
            run({u"x509"_qs, u"-req"_qs, u"-in"_qs, d + u"/host.csr"_qs, u"-CA"_qs, d + u"/ca.crt"_qs, u"-CAkey"_qs,
                 d + u"/ca.key"_qs, u"-CAcreateserial"_qs, u"-days"_qs, u"2"_qs, u"-extfile"_qs, d + u"/ext"_qs,
                 u"-out"_qs, d + u"/host.crt"_qs});
        if (!ok)
            return false;
        // The test CA is the only trust of the core (OpenSSL) and is added to Qt's.
        qputenv("SSL_CERT_FILE", (d + u"/ca.crt"_qs).toLocal8Bit());
        qputenv("SSL_CERT_DIR", (d + u"/none"_qs).toLocal8Bit());
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(d + u"/ca.crt"_qs);
        QSslConfiguration::setDefaultConfiguration(ssl);
        return true;
    }();
    return made ? certs.path() : QString();
}

TEST(RemoteModeEndToEnd, BootsOverTLSWithAStoredSession) {
    const QString d = testCertificates();
    ASSERT_FALSE(d.isEmpty()) << "openssl could not make the test certificates";
    Cloud cloud({u"--tls-cert"_qs, d + u"/host.crt"_qs, u"--tls-key"_qs, d + u"/host.key"_qs, u"--token"_qs,
                 u"stored-token"_qs});
    ASSERT_NE(cloud.port(), 0);
    cloud.seed();
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"s.ini"_qs), QSettings::IniFormat);
    SignIn signIn(cloud.baseURL(), OAuth2Tokens{u"stored-token"_qs, u"stored-refresh"_qs,
                                                QDateTime::currentDateTimeUtc().addSecs(3600), std::nullopt});
    RemoteModeController remote(optionsFor(settings, signIn, dir.filePath(u"cache"_qs)));
    EXPECT_EQ(remote.phase(), RemoteModePhase::bootBlocked) << "a stored session boots at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return findRun(remote, "run-a").has_value(); }, 30000))
        << remoteModePhaseName(remote.phase()).toStdString() << " " << remote.phaseMessage().toStdString();
    EXPECT_EQ(remote.phase(), RemoteModePhase::active);
    EXPECT_EQ(remote.serverBaseURL().scheme(), u"https"_qs);
    QCoro::waitFor(remote.signOutAsync());
    EXPECT_EQ(remote.lifecycle(), nullptr);
}

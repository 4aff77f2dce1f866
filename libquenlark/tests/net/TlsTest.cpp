// TLS: shape sync and writes through nginx terminating TLS in front of the
// cloud stand-in, and connections that must fail (a certificate for another
// host, a certificate no trusted CA signed). The test CA is trusted the way
// the system trust store is configured: SSL_CERT_FILE.
#include "NetTestSupport.h"

#include "quenlark_core.h"
#include "transport/HttpClient.h"

#include <arpa/inet.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>

using quenlark::test::ChildProcess;
using quenlark::test::CloudProcess;
using quenlark::test::freeLoopbackPort;
using quenlark::test::JsonEvents;
using quenlark::test::TempDir;
using quenlark::test::waitUntil;
using namespace quenlark::transport;
using nlohmann::json;

namespace {

// Tries a plain TCP connect to the loopback port and closes it at once. No TLS handshake takes
// place, so true only says that something is listening there.
bool accepts(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

using Certificates = quenlark::test::TestCertificates;
// Initialising this variable is what registers the environment, before main runs the tests.
// GoogleTest owns the object from then on, so it must not be deleted here.
const auto *certificates = ::testing::AddGlobalTestEnvironment(new Certificates);

// nginx terminating TLS on three ports in front of one upstream: the good
// certificate, the other host's, and the self-signed one.
class Nginx {
public:
    // Returns once all three ports accept, or after three failed attempts with running still
    // false, which the caller has to check.
    explicit Nginx(uint16_t upstream) {
        // A port picked here may be taken by another process before nginx binds
        // it: then nginx exits at once and is started again on other ports.
        for (int attempt = 0; attempt < 3 && !running; ++attempt) {
            // A previous attempt may have left an nginx that never opened every port, and it must
            // be gone before its config is replaced.
            m_child.stop();
            for (auto &port : ports)
                port = freeLoopbackPort();
            writeConfig(upstream);
            const std::string d = m_dir.path();
            if (!m_child.start({"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"}))
                continue;
            // The wait also ends when nginx exits, so a failed start does not use up the whole
            // timeout. The second exited() check is needed because a process that took one of the
            // ports would answer the probe in nginx's place.
            running = waitUntil([&] {
                          return m_child.exited() || (accepts(ports[0]) && accepts(ports[1]) && accepts(ports[2]));
                      }) &&
                      !m_child.exited();
        }
    }
    // SIGQUIT asks nginx for a graceful shutdown.
    ~Nginx() { m_child.stop(SIGQUIT); }

    // The index picks the certificate, in the order of certs in writeConfig: 0 is localhost, 1 is
    // other, 2 is self.
    uint16_t ports[3] = {};
    bool running = false;

private:
    // The stream is flushed and closed on return, so the config is complete on disk before the
    // constructor starts nginx.
    void writeConfig(uint16_t upstream) {
        const std::string d = m_dir.path();
        std::ofstream conf(d + "/nginx.conf");
        // With the daemon and the master process off, nginx stays the direct child, so exited()
        // and the stop signal apply to the process that serves. All paths point into the temporary
        // directory, so no system directory has to be writable.
        conf << "daemon off;\nmaster_process off;\nerror_log " << d << "/error.log warn;\npid " << d
             << "/nginx.pid;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
             << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
             << "  fastcgi_temp_path " << d << "/fcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n  scgi_temp_path " << d
             << "/scgi;\n";
        const char *certs[] = {"localhost", "other", "self"};
        for (int i = 0; i < 3; ++i) {
            // TLS ends here and the upstream hop is plain HTTP. With buffering off, nginx passes
            // response data on as it arrives instead of holding it back.
            conf << "  server {\n    listen 127.0.0.1:" << ports[i] << " ssl;\n    ssl_certificate "
                 << Certificates::dir << "/" << certs[i] << ".crt;\n    ssl_certificate_key " << Certificates::dir
                 << "/" << certs[i] << ".key;\n    location / {\n      proxy_pass http://127.0.0.1:" << upstream
                 << ";\n      proxy_http_version 1.1;\n      proxy_buffering off;\n      proxy_read_timeout 60s;\n"
                 << "      proxy_set_header Host $host;\n    }\n  }\n";
        }
        conf << "}\n";
    }

    // Declared before m_child so that it is destroyed after it: the directory outlives the process
    // using it.
    TempDir m_dir;
    ChildProcess m_child;
};

// Starts a fresh cloud and nginx for each test. nginx is optional because it can only be built
// once the cloud's port is known, and being declared last it is torn down first.
class TlsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so the tests can dereference nginx without
        // checking it.
        ASSERT_TRUE(Certificates::ok) << "openssl could not make the test certificates";
        ASSERT_NE(cloud.port(), 0);
        nginx.emplace(cloud.port());
        ASSERT_TRUE(nginx->running) << "nginx did not start";
    }

    NetResult<HttpResponse> get(const std::string &host, uint16_t port) {
        return httpGet(quenlark::core::Endpoint{host, port, true},
                       GetRequest{"/v1/shape?table=approvals&offset=-1", std::string_view("test-token"), {}},
                       {3000, 5000}, nullptr);
    }

    CloudProcess cloud;
    std::optional<Nginx> nginx;
};

} // namespace

TEST_F(TlsFixture, TrustedCertificateForTheHostConnectsByNameAndByAddress) {
    for (const char *host : {"localhost", "127.0.0.1"}) {
        auto response = get(host, nginx->ports[0]);
        ASSERT_TRUE(response) << host << ": " << netErrorName(response.error());
        EXPECT_EQ(response->status, 200);
        EXPECT_TRUE(findHeader(*response, "electric-handle"));
    }
}

TEST_F(TlsFixture, CertificateForAnotherHostOrWithoutTrustedCaFails) {
    // The handshake failure surfaces as IoError, not as an HTTP status. The port in the message
    // tells which certificate was wrongly accepted.
    for (uint16_t port : {nginx->ports[1], nginx->ports[2]}) {
        auto response = get("localhost", port);
        ASSERT_FALSE(response) << port;
        EXPECT_EQ(response.error(), NetError::IoError);
    }
    // Nothing reached the service through either.
    EXPECT_TRUE(cloud.shapeRequests().empty());
}

TEST_F(TlsFixture, SessionSyncsAndWritesThroughNginx) {
    quenlark_core *core = quenlark_core_new(&quenlark::test::testToken, nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    // proxy_pass names no path of its own, so nginx forwards the /api prefix unchanged.
    const std::string url = "https://localhost:" + std::to_string(nginx->ports[0]) + "/api";
    quenlark_core_config config{"default", url.c_str(), nullptr, nullptr, nullptr, 0};
    quenlark_core_session *session = quenlark_core_connect(core, &config, nullptr);
    ASSERT_NE(session, nullptr);
    JsonEvents events;
    // Set before subscribing, so that no delta of the first sync can be missed.
    quenlark_core_set_event_callback(session, &JsonEvents::callback, &events);
    ASSERT_EQ(quenlark_core_subscribe(session, "workflow_runs", "{}", nullptr), 1u);
    EXPECT_TRUE(waitUntil([&] { return events.count(QUENLARK_EVENT_SHAPE_DELTA) == 4; }));

    const uint64_t future = quenlark_core_write(session, "workflow_run.cancel",
                                                R"({"repo_owner":"acme","repo_name":"app","run_id":"run-2"})", nullptr);
    // The acknowledgement and the delta are awaited together, so either may come first. A delta
    // without a future_id reads as 0 and so does not match the write's id.
    EXPECT_TRUE(waitUntil([&] {
        return events.count(QUENLARK_EVENT_WRITE_ACK,
                            [&](const json &e) { return e["future_id"] == future && e["status"] == 200; }) == 1 &&
               events.count(QUENLARK_EVENT_SHAPE_DELTA,
                            [&](const json &e) { return e.value("future_id", uint64_t{0}) == future; }) == 1;
    }));
    // The session holds a pointer to events, a local, so it is disconnected before events goes out
    // of scope.
    quenlark_core_disconnect(session);
    quenlark_core_free(core);
}

// Uses no fixture, since nginx plays no part: the client's handshake is with the cloud process
// itself, using the localhost certificate that matches the endpoint's host.
TEST(TlsStandIn, TheStandInServesTlsItself) {
    ASSERT_TRUE(Certificates::ok);
    CloudProcess cloud(
        {"--tls-cert", Certificates::dir + "/localhost.crt", "--tls-key", Certificates::dir + "/localhost.key"});
    ASSERT_NE(cloud.port(), 0);
    auto response = httpGet(quenlark::core::Endpoint{"localhost", cloud.port(), true},
                            GetRequest{"/v1/shape?table=workflow_runs&offset=-1", std::string_view("test-token"), {}},
                            {3000, 5000}, nullptr);
    ASSERT_TRUE(response) << netErrorName(response.error());
    EXPECT_EQ(response->status, 200);
    // Finding a row's id in the body shows that data came through the TLS connection, not just a
    // status line.
    EXPECT_NE(response->body.find("run-1"), std::string::npos);
}

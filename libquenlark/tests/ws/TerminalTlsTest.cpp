// A remote terminal over TLS (the stand-in's own TLS, wss): output streams in
// while input and resize frames go out from another thread on the same TLS
// connection; a certificate nobody trusts refuses the attach. The test CA
// becomes the trust store through SSL_CERT_FILE, so this is a binary of its own.
#include "WsTestSupport.h"

#include "quenlark_core.h"
#include "transport/HttpClient.h"
#include "transport/NetTransport.h"

using namespace quenlark::test;
using namespace quenlark::transport;
using nlohmann::json;

namespace {

using Certificates = quenlark::test::TestCertificates;
const auto *certificates = ::testing::AddGlobalTestEnvironment(new Certificates);

BearerHook token() {
    return [] { return quenlark::core::CoreResult<std::string>("test-token"); };
}

json terminalLog(uint16_t port) {
    GetRequest request{"/__admin/terminal", std::nullopt, std::nullopt};
    auto response = httpGet({"127.0.0.1", port, true}, request, {}, nullptr);
    return response ? json::parse(response->body, nullptr, false) : json();
}

} // namespace

TEST(TerminalTls, OutputAndInputShareOneTlsConnection) {
    ASSERT_TRUE(Certificates::ok) << "openssl could not make the test certificates";
    CloudProcess cloud(
        {"--tls-cert", Certificates::dir + "/localhost.crt", "--tls-key", Certificates::dir + "/localhost.key"});
    ASSERT_NE(cloud.port(), 0);
    const quenlark::core::Endpoint wss{"127.0.0.1", cloud.port(), true};
    NetTransport transport({wss, wss, wss, "https://127.0.0.1:" + std::to_string(cloud.port())}, token());
    auto handle = transport.attachPty("tls-1");
    ASSERT_TRUE(handle);

    // About 1.3 MB of output while another thread keeps writing frames.
    const std::string command = "stty -echo; seq 1 200000; echo EN''D\n";
    ASSERT_TRUE(transport.ptyWrite(*handle, {reinterpret_cast<const uint8_t *>(command.data()), command.size()}));
    std::atomic<bool> stop{false};
    std::atomic<int> writeFailures{0};
    // A few hundred frames from another thread while the output streams in. The
    // size stays the same, so the shell's process group is not signalled each time.
    std::thread writer([&] {
        for (int sent = 0; sent < 300 && !stop.load(); ++sent) {
            if (!transport.ptyResize(*handle, 100, 24))
                ++writeFailures;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<Message> all;
    std::string output;
    const bool ended = waitUntil(
        [&] {
            std::vector<Message> more;
            transport.drain(more);
            for (auto &m : more)
                if (auto *data = std::get_if<PtyData>(&m))
                    output += data->bytes;
                else
                    all.push_back(std::move(m));
            return output.find("END") != std::string::npos;
        },
        std::chrono::seconds(30));
    stop = true;
    writer.join();
    EXPECT_TRUE(ended) << output.size()
                       << " bytes, ending: " << output.substr(output.size() > 300 ? output.size() - 300 : 0);
    EXPECT_EQ(writeFailures.load(), 0);
    EXPECT_NE(output.find("\r\n199999\r\n200000\r\n"), std::string::npos);
    EXPECT_TRUE(all.empty()); // no terminal-closed on the way
    ASSERT_TRUE(transport.detachPty(*handle));
    EXPECT_TRUE(waitUntil([&] { return terminalLog(cloud.port())[0]["close_code"] == 1000; }));
    EXPECT_GT(terminalLog(cloud.port())[0]["resizes"].size(), 10u);
}

TEST(TerminalTls, UntrustedCertificateRefusesTheAttach) {
    ASSERT_TRUE(Certificates::ok);
    CloudProcess cloud({"--tls-cert", Certificates::dir + "/self.crt", "--tls-key", Certificates::dir + "/self.key"});
    ASSERT_NE(cloud.port(), 0);
    const quenlark::core::Endpoint wss{"127.0.0.1", cloud.port(), true};
    NetTransport transport({wss, wss, wss, "https://127.0.0.1"}, token());
    auto handle = transport.attachPty("tls-1");
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), quenlark::core::CoreError::TransportError);
}

// quenlark-cloud: a stand-in for the cloud service, on 127.0.0.1, for tests
// and the demo. See README.md for its routes and options.
#include "CloudService.h"
#include "HttpServer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const char *usage = "usage: quenlark-cloud [--port N] [--port-file PATH] [--tls-cert PEM --tls-key PEM]\n"
                    "                      [--token T]... [--no-auth] [--chunk-rows N] [--live-timeout-ms N]\n"
                    "                      [--seed FILE] [--demo] [--faults FILE] [--exit-with-parent]\n"
                    "                      [--legacy-shapes] [--no-store] [--no-chunked]\n";

// Parses with exceptions off, so bad JSON comes back as a discarded value and is turned into an
// error text here. `error` is written just on the two failing paths.
bool readJsonFile(const std::string &path, nlohmann::json &out, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    out = nlohmann::json::parse(text.str(), nullptr, false);
    if (out.is_discarded()) {
        error = path + " is not JSON";
        return false;
    }
    return true;
}

} // namespace

// Exit codes: 2 for a bad command line, 1 when seeding, faults or listening fail, 0 for --help and
// when the server stops normally.
int main(int argc, char **argv) {
    using namespace quenlark::cloud;
    CloudOptions options;
    bool customTokens = false;
    uint16_t port = 0;
    std::string portFile, certFile, keyFile, seedFile, faultsFile;
    bool demo = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the current option and moves `i` onto it, so the loop's own ++i
        // then lands on the next option. With "--port 80 --demo", `i` goes from --port to 80, then
        // to --demo.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "quenlark-cloud: " << arg << " needs a value\n" << usage;
                std::exit(2);
            }
            return argv[++i];
        };
        // std::stoul throws on text that does not start with a number, such as "--port abc"; the
        // catch turns that into exit code 2.
        try {
            if (arg == "--port")
                port = static_cast<uint16_t>(std::stoul(value()));
            else if (arg == "--port-file")
                portFile = value();
            else if (arg == "--tls-cert")
                certFile = value();
            else if (arg == "--tls-key")
                keyFile = value();
            else if (arg == "--token") {
                // The first --token drops the tokens CloudOptions starts with; later ones add to
                // the set, so "--token a --token b" accepts both.
                if (!customTokens)
                    options.tokens.clear();
                customTokens = true;
                options.tokens.insert(value());
            } else if (arg == "--no-auth")
                options.tokens.clear(), customTokens = true;
            else if (arg == "--chunk-rows")
                options.chunkRows = std::max<size_t>(1, std::stoul(value()));
            else if (arg == "--legacy-shapes")
                options.protocol = false;
            else if (arg == "--no-store")
                options.noStore = true;
            else if (arg == "--no-chunked")
                options.chunked = false;
            else if (arg == "--live-timeout-ms")
                options.liveTimeoutMs = static_cast<uint32_t>(std::stoul(value()));
            else if (arg == "--seed")
                seedFile = value();
            else if (arg == "--faults")
                faultsFile = value();
            else if (arg == "--demo")
                demo = true;
            else if (arg == "--exit-with-parent") {
                // A test that dies without stopping us must not leave us running.
                const pid_t parent = getppid();
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                // The parent may have died before prctl took effect, and then no signal would
                // come. A changed parent id shows that, so leave at once.
                if (getppid() != parent)
                    return 0;
            } else if (arg == "--help" || arg == "-h") {
                std::cout << usage;
                return 0;
            } else {
                std::cerr << "quenlark-cloud: unknown option " << arg << "\n" << usage;
                return 2;
            }
        } catch (const std::exception &) {
            std::cerr << "quenlark-cloud: bad value for " << arg << "\n";
            return 2;
        }
    }
    // Both empty means plain HTTP and both set means TLS; just one of them is refused.
    if (certFile.empty() != keyFile.empty()) {
        std::cerr << "quenlark-cloud: --tls-cert and --tls-key go together\n";
        return 2;
    }

    // Demo data, seed and faults go in before the server listens, so the first client already
    // meets them. The demo comes first and the seed file is applied on top of it.
    CloudService service(options);
    std::string error;
    if (demo)
        service.seedDemo();
    if (!seedFile.empty()) {
        nlohmann::json seed;
        if (!readJsonFile(seedFile, seed, error) || !service.seed(seed, error)) {
            std::cerr << "quenlark-cloud: " << error << "\n";
            return 1;
        }
    }
    if (!faultsFile.empty()) {
        nlohmann::json faults;
        // Faults from a file take the same admin route as a client's request, handed to the
        // service without a socket, so both are checked by the same code.
        CloudRequest request{"POST", "/__admin/faults", "/__admin/faults", {}, {}, {}};
        if (!readJsonFile(faultsFile, faults, error)) {
            std::cerr << "quenlark-cloud: " << error << "\n";
            return 1;
        }
        request.body = faults.dump();
        auto reply = std::get<CloudReply>(service.handle(request));
        if (reply.status != 200) {
            std::cerr << "quenlark-cloud: faults: " << reply.body << "\n";
            return 1;
        }
    }

    try {
        HttpServer server(service, certFile, keyFile);
        // Returns the port really bound, or 0 with `error` filled. Without --port the request is
        // for port 0, so `bound` is the number to report.
        const uint16_t bound = server.listen(port, error);
        if (bound == 0) {
            std::cerr << "quenlark-cloud: cannot listen on 127.0.0.1:" << port << ": " << error << "\n";
            return 1;
        }
        if (!portFile.empty()) {
            // Written under another name and then renamed, because a rename replaces the file in
            // one step: a test polling for the path never reads an empty or half-written one. Its
            // presence also means that the port is already bound.
            std::ofstream out(portFile + ".tmp");
            out << bound << "\n";
            out.close();
            std::rename((portFile + ".tmp").c_str(), portFile.c_str());
        }
        std::cout << "quenlark-cloud listening on " << (certFile.empty() ? "http" : "https") << "://127.0.0.1:" << bound
                  << std::endl;
        server.run();
    } catch (const std::exception &e) {
        std::cerr << "quenlark-cloud: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

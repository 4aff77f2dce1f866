// The stand-in's HTTP/1.1 listener on 127.0.0.1 (plain or TLS), built on
// Boost.Beast. Every connection is served on the one I/O thread that also
// owns the CloudService, so the service needs no locks. Live shape requests
// are held on a timer until their table changes or the hold time runs out.
#pragma once

#include "CloudService.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quenlark::cloud {

class HttpServer {
public:
    // TLS when `certFile` and `keyFile` are given (PEM).
    HttpServer(CloudService &service, std::string certFile, std::string keyFile);
    ~HttpServer();

    // Binds 127.0.0.1:`port` (0: any free port); returns the bound port or 0.
    uint16_t listen(uint16_t port, std::string &error);
    // Serves until SIGINT or SIGTERM.
    void run();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quenlark::cloud

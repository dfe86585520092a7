// The HTTP/1.1 listener (Boost.Beast over Asio): reads each request's headers under a deadline, lets the API
// refuse before the body is read, reads the body under its cap and a second deadline, and writes the answer.
//
// Threads: one io_context run by `threads` threads reads and writes, and answers what comes from memory (the
// boards, the site's files); a call that waits on the database runs on `threads` blocking threads of its own.
// A slow sender holds one socket until its deadline, never a thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/api.h"

namespace server {

struct HttpSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 8080;
    int threads = 4;
    int headerSeconds = 10;  // the whole request line and headers
    int bodySeconds = 20;    // the whole body
    std::size_t headerLimit = 16 * 1024;
    int connectionsPerAddress = 64;  // open connections one client address may hold; 0: no cap
};

class HttpServer {
public:
    HttpServer(Api& api, HttpSettings settings);
    ~HttpServer();
    /// Binds the address; false with `error` set when it cannot. Port 0 picks a free port (see port()).
    bool bind(std::string& error);
    std::uint16_t port() const;
    /// Serves until stop() (from any thread), SIGINT or SIGTERM.
    void run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server

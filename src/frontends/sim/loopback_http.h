// The headless runner's HTTP client: plain HTTP/1.1 over a socket, one blocking exchange per request, so that a
// scripted run against a server on this machine is repeatable: every answer arrives at the very next tick.
#pragma once

#include <optional>
#include <string>

#include "platform/http_client.h"

namespace sim {

class LoopbackHttp final : public tu::HttpClient {
public:
    /// base: "http://HOST:PORT" (an optional path prefix follows); nullopt with why when it is not one.
    static std::optional<LoopbackHttp> fromUrl(const std::string& base, std::string& why);

    void send(const tu::HttpRequest& req, Done done) override;
    /// The exchange itself, answered at once (what send() delivers at the next tick).
    tu::HttpReply exchange(const tu::HttpRequest& req) const;

    int timeoutMs = 10000;

private:
    std::string host_, prefix_;
    int port_ = 80;
};

}  // namespace sim

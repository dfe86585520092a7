// The game's one way to the network: an asynchronous HTTP client that a front end implements.
//
// Model. The game layer (the score server's game services) sends a request and gets its answer in a callback.
// The answer never comes back inside send(): an implementation delivers it through postToMainThread, so it
// arrives at a later tickServices(), on the main thread, like every other service event. A blocking
// implementation (the headless runner's) therefore answers exactly at the next tick, which keeps a scripted
// run repeatable; a threaded one (the desktop's) a few ticks later. Targets are paths under the server the
// front end was configured with ("/api/board?board=alltime"); the client owns the address. Status 0 means no
// answer at all (no network, connection refused, timed out): the caller treats it as "offline, try later".
#pragma once

#include <functional>
#include <string>

namespace tu {

struct HttpRequest {
    std::string method = "GET";
    std::string target;  // path and query, starting with '/'
    std::string body;
    std::string contentType;  // empty: none sent
    std::string bearer;       // the player's token, sent as "Authorization: Bearer …"; never logged
};

struct HttpReply {
    int status = 0;  // 0: no answer
    std::string body;
    int retryAfter = 0;  // seconds, from Retry-After; 0 when absent
};

class HttpClient {
public:
    using Done = std::function<void(const HttpReply&)>;
    virtual ~HttpClient() = default;
    /// Sends `req`; `done` runs on the main thread at a later tickServices(), exactly once.
    virtual void send(const HttpRequest& req, Done done) = 0;
};

}  // namespace tu

// The desktop game's HTTP client: libcurl on a worker thread of its own; answers go to the main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/http_client.h"

namespace tu::desktop {

class CurlHttp final : public HttpClient {
public:
    /// base: the server's address, "http://HOST:PORT" or "https://…", without a trailing slash.
    explicit CurlHttp(std::string base);
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    /// Queues the request; the worker sends requests one at a time, in order.
    void send(const HttpRequest& req, Done done) override;

    static constexpr long kConnectSeconds = 10;
    // A request is given up when it moves less than kSlowBytes a second for kSlowSeconds, or after kMostSeconds in
    // all: a round's record on a slow link takes its time, a dead connection does not hold the queue.
    static constexpr long kSlowBytes = 256, kSlowSeconds = 15, kMostSeconds = 120;

private:
    struct Job {
        HttpRequest req;
        Done done;
    };
    void work();
    HttpReply perform(const HttpRequest& req) const;

    std::string base_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace tu::desktop

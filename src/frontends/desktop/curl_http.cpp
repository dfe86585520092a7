// The desktop game's HTTP client over libcurl: one worker thread, requests in order, answers posted to the
// main thread (delivered at the next tickServices()).
#include "frontends/desktop/curl_http.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>

#include "platform/services.h"

namespace tu::desktop {

namespace {

size_t collectBody(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

size_t collectHeader(char* data, size_t size, size_t n, void* out) {
    std::string line(data, size * n);
    std::string lower = line;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("retry-after:", 0) == 0) *static_cast<int*>(out) = std::atoi(line.c_str() + 12);
    return size * n;
}

}  // namespace

CurlHttp::CurlHttp(std::string base) : base_(std::move(base)) {
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    worker_ = std::thread([this] { work(); });
}

CurlHttp::~CurlHttp() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
    curl_global_cleanup();
}

void CurlHttp::send(const HttpRequest& req, Done done) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        jobs_.push_back({req, std::move(done)});
    }
    cv_.notify_one();
}

void CurlHttp::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_) return;  // what is still queued is answered by nobody: the game is closing
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        HttpReply r = perform(job.req);
        postToMainThread([r = std::move(r), done = std::move(job.done)] { done(r); });
    }
}

HttpReply CurlHttp::perform(const HttpRequest& req) const {
    HttpReply r;
    CURL* c = curl_easy_init();
    if (!c) return r;
    std::string url = base_ + req.target;
    curl_slist* headers = nullptr;
    if (!req.contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + req.contentType).c_str());
    if (!req.bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + req.bearer).c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.method != "GET") {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kSlowBytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kSlowSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kMostSeconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.retryAfter);
    // A server that refuses a body (413) answers and closes while the body is still going out; the send then fails,
    // but the answer came, and it is final: it counts, or the request would be sent again forever.
    long status = 0;
    CURLcode done = curl_easy_perform(c);
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0 &&
        (done == CURLE_OK || done == CURLE_SEND_ERROR))
        r.status = int(status);
    else
        r = HttpReply{};
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return r;
}

}  // namespace tu::desktop

// The desktop game's HTTP client over libcurl: one worker thread, requests in order, answers posted to the
// main thread (delivered at the next tickServices()).
#include "frontends/desktop/curl_http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cctype>
#include <cstdlib>

#include "platform/log.h"
#include "platform/services.h"

namespace tu::desktop {

namespace {

// libcurl is opened by the first client, that is only when the game plays on a shared board (--server): a game
// without one maps neither it nor the TLS, Kerberos and LDAP libraries it brings, about a fifth of the game's
// resident memory. Without the library every request goes unanswered, as with no network.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_global_cleanup) global_cleanup = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

template <class F>
bool bind(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

const Curl* curl() {
    static const Curl* const loaded = []() -> const Curl* {
        static Curl c;
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (lib && bind(lib, "curl_global_init", c.global_init) && bind(lib, "curl_global_cleanup", c.global_cleanup) &&
            bind(lib, "curl_easy_init", c.easy_init) && bind(lib, "curl_easy_setopt", c.easy_setopt) &&
            bind(lib, "curl_easy_perform", c.easy_perform) && bind(lib, "curl_easy_getinfo", c.easy_getinfo) &&
            bind(lib, "curl_easy_cleanup", c.easy_cleanup) && bind(lib, "curl_slist_append", c.slist_append) &&
            bind(lib, "curl_slist_free_all", c.slist_free_all))
            return &c;
        const char* why = lib ? "a function is missing" : dlerror();
        tu::logWarning(std::string("Shared board: libcurl could not be loaded (") + (why ? why : "") +
                       "); no request is answered");
        return nullptr;
    }();
    return loaded;
}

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
    if (const Curl* k = curl()) k->global_init(CURL_GLOBAL_DEFAULT);
    worker_ = std::thread([this] { work(); });
}

CurlHttp::~CurlHttp() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
    if (const Curl* k = curl()) k->global_cleanup();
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
    const Curl* k = curl();
    CURL* c = k ? k->easy_init() : nullptr;
    if (!c) return r;
    std::string url = base_ + req.target;
    curl_slist* headers = nullptr;
    if (!req.contentType.empty()) headers = k->slist_append(headers, ("Content-Type: " + req.contentType).c_str());
    if (!req.bearer.empty()) headers = k->slist_append(headers, ("Authorization: Bearer " + req.bearer).c_str());
    k->easy_setopt(c, CURLOPT_URL, url.c_str());
    k->easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.method != "GET") {
        k->easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
        k->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
    }
    k->easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    k->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    k->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kSlowBytes);
    k->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kSlowSeconds);
    k->easy_setopt(c, CURLOPT_TIMEOUT, kMostSeconds);
    k->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    k->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    k->easy_setopt(c, CURLOPT_WRITEFUNCTION, collectBody);
    k->easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    k->easy_setopt(c, CURLOPT_HEADERFUNCTION, collectHeader);
    k->easy_setopt(c, CURLOPT_HEADERDATA, &r.retryAfter);
    // A server that refuses a body (413) answers and closes while the body is still going out; the send then fails,
    // but the answer came, and it is final: it counts, or the request would be sent again forever.
    long status = 0;
    CURLcode done = k->easy_perform(c);
    if (k->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0 &&
        (done == CURLE_OK || done == CURLE_SEND_ERROR))
        r.status = int(status);
    else
        r = HttpReply{};
    k->slist_free_all(headers);
    k->easy_cleanup(c);
    return r;
}

}  // namespace tu::desktop

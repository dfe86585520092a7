// The headless runner's HTTP client: one blocking HTTP/1.1 exchange per request over a socket.
#include "frontends/sim/loopback_http.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/services.h"

namespace sim {

namespace {

// Carries one HTTP request over a fresh TCP connection and turns the bytes that come back into a
// reply. An exchange connects, sends the whole request, reads until the server closes, and only
// then parses. Failures are not reported separately: no connection, a failed send or an unusable
// answer all give a default-constructed reply. The blocking work is done inside send(), while its
// callback is posted to the main thread.
int connectTo(const std::string& host, int port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. Set before
        // connect, because on Linux the send timeout bounds connecting too.
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

bool sendAll(int fd, const std::string& data) {
    size_t at = 0;
    while (at < data.size()) {
        // send may take only part of the data, hence the offset. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

// The answer's status, Retry-After and body; the server closes after answering (we asked it to).
tu::HttpReply parseReply(const std::string& raw) {
    tu::HttpReply r;
    size_t end = raw.find("\r\n\r\n");
    if (raw.compare(0, 5, "HTTP/") != 0 || end == std::string::npos) return r;
    size_t sp = raw.find(' ');
    int status = std::atoi(raw.c_str() + sp + 1);
    std::string head = raw.substr(0, end);
    // Header names are case-insensitive, so a lowered copy is searched; the body is cut from raw
    // and keeps its case.
    for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string body = raw.substr(end + 4);
    if (size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
        // 17 is the length of the searched text, line break and colon included; strtoull skips the
        // space after it. Bytes beyond the stated length are dropped.
        size_t len = std::strtoull(head.c_str() + at + 17, nullptr, 10);
        if (len > body.size()) return r;  // cut short: as good as no answer
        body.resize(len);
    }
    if (size_t at = head.find("\r\nretry-after:"); at != std::string::npos)
        r.retryAfter = std::atoi(head.c_str() + at + 14);
    // Set only after the length check, so a body that was cut short never carries its status out.
    r.status = status;
    r.body = std::move(body);
    return r;
}

}  // namespace

std::optional<LoopbackHttp> LoopbackHttp::fromUrl(const std::string& base, std::string& why) {
    const std::string scheme = "http://";
    if (base.compare(0, scheme.size(), scheme) != 0)
        return why = "the server's address must start with http://", std::nullopt;
    std::string rest = base.substr(scheme.size());
    size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    LoopbackHttp c;
    c.prefix_ = slash == std::string::npos ? "" : rest.substr(slash);
    while (!c.prefix_.empty() && c.prefix_.back() == '/') c.prefix_.pop_back();
    size_t colon = hostPort.rfind(':');
    c.host_ = hostPort.substr(0, colon);
    if (colon != std::string::npos) c.port_ = std::atoi(hostPort.c_str() + colon + 1);
    // atoi gives 0 for text that is not a number, so a bad port is refused here; with no colon the
    // default 80 stands.
    if (c.host_.empty() || c.port_ <= 0 || c.port_ > 65535) return why = "no host and port in " + base, std::nullopt;
    return c;
}

tu::HttpReply LoopbackHttp::exchange(const tu::HttpRequest& req) const {
    int fd = connectTo(host_, port_, timeoutMs);
    if (fd < 0) return {};
    std::string msg = req.method + " " + prefix_ + req.target + " HTTP/1.1\r\nHost: " + host_ + ":" +
                      std::to_string(port_) +
                      "\r\nConnection: close\r\nContent-Length: " + std::to_string(req.body.size()) + "\r\n";
    if (!req.contentType.empty()) msg += "Content-Type: " + req.contentType + "\r\n";
    if (!req.bearer.empty()) msg += "Authorization: Bearer " + req.bearer + "\r\n";
    msg += "\r\n" + req.body;
    std::string raw;
    if (sendAll(fd, msg)) {
        char buf[16384];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) raw.append(buf, size_t(n));
    }
    // Closed whether or not sending worked. After a failed send raw is empty, which parseReply
    // answers with the default reply.
    close(fd);
    return parseReply(raw);
}

void LoopbackHttp::send(const tu::HttpRequest& req, Done done) {
    tu::HttpReply r = exchange(req);
    tu::postToMainThread([r = std::move(r), done = std::move(done)] { done(r); });
}

}  // namespace sim

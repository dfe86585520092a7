// Hostile and honest clients for bench/server_hostile.sh, each from a loopback address of its own (127.0.0.x), so
// that the server's per-address limits see them as the different clients they stand for.
//
// usage: tierup_server_probe rate PORT FROM RATE SECONDS TARGET [CONNECTIONS]
//          requests at a fixed rate over keep-alive connections; latency counted from when each request was due
//          (a stalled server is not excused by the requests it kept from being sent). Prints JSON: sent, ok,
//          refused (429), other, p50/p99/max in ms.
//        tierup_server_probe flood PORT FROM SECONDS PLAYERS [CONNECTIONS]
//          around-me for random players 1..PLAYERS as fast as the answers come. Prints JSON: requests, ok, refused.
//        tierup_server_probe slow PORT COUNT ADDRESSES SECONDS
//          COUNT connections spread over ADDRESSES source addresses, each sending one byte of a request's headers
//          a second and never finishing; a connection the server closes is opened again. Prints JSON: the
//          connections open at the end, and how many the server closed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int connectFrom(int port, const std::string& from) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &src.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One keep-alive exchange: the status, or 0 when the connection failed (it is then closed and -1).
int exchange(int& fd, int port, const std::string& from, const std::string& target) {
    if (fd < 0) fd = connectFrom(port, from);
    if (fd < 0) return 0;
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
    if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
        close(fd);
        fd = -1;
        return 0;
    }
    std::string data;
    char buffer[16384];
    for (;;) {
        auto end = data.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::size_t length = 0;
            auto at = data.find("Content-Length: ");
            if (at == std::string::npos) at = data.find("content-length: ");
            if (at != std::string::npos && at < end) length = std::strtoul(data.c_str() + at + 16, nullptr, 10);
            if (data.size() >= end + 4 + length) {
                int status = std::atoi(data.c_str() + 9);
                if (data.find("Connection: close") != std::string::npos) {
                    close(fd);
                    fd = -1;
                }
                return status;
            }
        }
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            close(fd);
            fd = -1;
            return 0;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

int rate(int port, const std::string& from, double perSecond, double seconds, const std::string& target, int conns) {
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<long> ok{0}, refused{0}, other{0};
    auto start = Clock::now() + std::chrono::milliseconds(50);
    long total = static_cast<long>(perSecond * seconds);
    std::atomic<long> next{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < conns; ++c) {
        threads.emplace_back([&] {
            int fd = -1;
            std::vector<double> mine;
            for (long i; (i = next++) < total;) {
                auto due =
                    start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / perSecond));
                std::this_thread::sleep_until(due);
                int status = exchange(fd, port, from, target);
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
                (status == 200 ? ok : status == 429 ? refused : other)++;
            }
            if (fd >= 0) close(fd);
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    std::printf(
        "{\"sent\": %ld, \"ok\": %ld, \"refused\": %ld, \"other\": %ld, \"p50_ms\": %.2f, \"p99_ms\": %.2f, "
        "\"max_ms\": %.2f}\n",
        total, ok.load(), refused.load(), other.load(), percentile(latencies, 0.5), percentile(latencies, 0.99),
        percentile(latencies, 1.0));
    return 0;
}

int flood(int port, const std::string& from, double seconds, long players, int conns) {
    std::atomic<long> requests{0}, ok{0}, refused{0};
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int c = 0; c < conns; ++c) {
        threads.emplace_back([&, c] {
            std::mt19937_64 random(static_cast<unsigned>(c) + 1);
            int fd = -1;
            while (Clock::now() < end) {
                std::string target = "/api/board/around?player=" + std::to_string(1 + random() % players) + "&span=5";
                int status = exchange(fd, port, from, target);
                ++requests;
                if (status == 200) ++ok;
                if (status == 429) ++refused;
            }
            if (fd >= 0) close(fd);
        });
    }
    for (auto& t : threads) t.join();
    std::printf("{\"requests\": %ld, \"ok\": %ld, \"refused\": %ld}\n", requests.load(), ok.load(), refused.load());
    return 0;
}

int slow(int port, int count, int addresses, double seconds) {
    struct Conn {
        int fd = -1;
        std::string from;
        std::size_t sent = 0;
    };
    const std::string trickle = "GET /api/board HTTP/1.1\r\nX-Slow: " + std::string(100000, 'a');
    std::vector<Conn> conns(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        conns[static_cast<std::size_t>(i)].from = "127.0.1." + std::to_string(1 + i % addresses);
    }
    long closed = 0;
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        for (auto& c : conns) {
            if (c.fd < 0) {
                c.fd = connectFrom(port, c.from);
                c.sent = 0;
                if (c.fd >= 0) fcntl(c.fd, F_SETFL, O_NONBLOCK);
            }
            if (c.fd < 0) continue;
            char drain[512];
            ssize_t got = recv(c.fd, drain, sizeof drain, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                send(c.fd, trickle.data() + (c.sent++ % trickle.size()), 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                close(c.fd);
                c.fd = -1;
                ++closed;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    long open = std::count_if(conns.begin(), conns.end(), [](const Conn& c) { return c.fd >= 0; });
    std::printf("{\"open\": %ld, \"closed_by_server\": %ld}\n", open, closed);
    for (auto& c : conns) {
        if (c.fd >= 0) close(c.fd);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    auto num = [&](std::size_t i, double fallback) { return i < a.size() ? std::atof(a[i].c_str()) : fallback; };
    if (a.size() >= 6 && a[0] == "rate") {
        return rate(std::atoi(a[1].c_str()), a[2], num(3, 100), num(4, 10), a[5], static_cast<int>(num(6, 8)));
    }
    if (a.size() >= 5 && a[0] == "flood") {
        return flood(std::atoi(a[1].c_str()), a[2], num(3, 10), static_cast<long>(num(4, 1000)),
                     static_cast<int>(num(5, 8)));
    }
    if (a.size() >= 5 && a[0] == "slow") {
        return slow(std::atoi(a[1].c_str()), static_cast<int>(num(2, 1500)), static_cast<int>(num(3, 100)), num(4, 15));
    }
    std::fprintf(stderr, "usage: see the top of bench/server_probe.cpp\n");
    return 2;
}

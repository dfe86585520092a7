// What the score server's tests stand on: a real tierup-server process, a raw HTTP client that can also
// misbehave (slow, oversized, malformed), a PostgreSQL cluster of the test's own, and replays for the test
// verifier.
#pragma once

#include <sys/types.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace server_test {

struct Reply {
    int status = 0;                              // 0: no answer (connection refused, closed or timed out)
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

/// Sends raw bytes and reads one HTTP answer (Content-Length framed), waiting at most `timeoutMs`.
Reply sendRaw(int port, const std::string& raw, int timeoutMs = 10000);
/// A well-formed request; `token` becomes a bearer token.
Reply request(int port, const std::string& method, const std::string& target, const std::string& body = "",
              const std::string& token = "", const std::vector<std::string>& extraHeaders = {});
/// A connected socket, for tests that send at their own pace; -1 on failure.
int connectTo(int port);
/// The same from another loopback address (127.0.0.2 …: another client as far as the server can tell).
int connectFrom(int port, const char* sourceAddress);
/// Reads from `fd` until the blank line after an answer's head; what came (empty after `timeoutMs`).
std::string readHead(int fd, int timeoutMs = 10000);

/// A scratch folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    /// Starts tierup-server with `args` on a free port of 127.0.0.1; false (with its output logged) on failure.
    bool start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});
    void kill9();
    /// SIGTERM, then waits; the exit status.
    int stop();
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    /// Open files the next start may have, hard limit included (0: as inherited); the soft limit it starts
    /// with when `openFileSoftLimit` is set.
    int openFileLimit = 0, openFileSoftLimit = 0;

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

/// A PostgreSQL cluster in a temporary folder, started with Debian's initdb and pg_ctl and stopped with the object.
class PgCluster {
public:
    ~PgCluster();
    /// Where Debian's server programs are ("" when PostgreSQL is not installed).
    static std::string binDir();
    bool start();
    std::string url() const;

private:
    bool run(const std::string& command);
    std::unique_ptr<TempDir> dir_;
    int port_ = 0;
    bool started_ = false;
};

/// A replay in the test verifier's format with a valid check line, naming the issued round `round`.
std::string testReplay(std::uint32_t seed, long long score, const std::map<std::string, long long>& extra = {},
                       const std::string& round = {});

/// A registered player: id and token.
struct Account {
    long long id = 0;
    std::string token;
};
Account registerPlayer(int port, const std::string& name);
/// Asks for a round: its id and seed.
std::pair<std::string, std::uint32_t> newRound(int port, const std::string& token, bool daily = false);
/// Waits until the submission is verified (neither queued nor waiting); its final status JSON (empty after
/// `timeoutMs`).
nlohmann::json waitVerdict(int port, const std::string& token, long long submission, int timeoutMs = 20000);

int freePort();

}  // namespace server_test

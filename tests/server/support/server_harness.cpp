// The score server tests' harness: processes, sockets and a PostgreSQL cluster, all real and all cleaned up.
#include "server_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace server_test {
namespace {

namespace fs = std::filesystem;

// Starts real servers and PostgreSQL clusters and talks HTTP to them over loopback. The player,
// round and verdict helpers go through request, which builds the text and passes it to sendRaw;
// that opens a connection for each call and reads until parseReply finds a whole reply. A server
// or cluster has a usable port only after its start succeeded, and its destructor ends the
// process. Timeouts and refused connections come back as empty values, which the tests must check.
std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// Parses "HTTP/1.1 200 OK\r\nName: value\r\n...\r\n\r\nbody" once the whole body is there.
bool parseReply(const std::string& data, Reply& out) {
    auto end = data.find("\r\n\r\n");
    if (end == std::string::npos || data.size() < 12) return false;
    // The status starts after the 9 characters of "HTTP/1.1 ", and atoi stops at the space behind
    // it; the size check above guarantees three characters there.
    out.status = std::atoi(data.c_str() + 9);
    std::size_t at = data.find("\r\n") + 2;
    // The last header's line ends at `end` itself, so `at` becomes end + 2 and the loop stops.
    while (at < end) {
        std::size_t eol = data.find("\r\n", at);
        std::string line = data.substr(at, eol - at);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            // Names are stored in lower case so that lookups such as content-length work however
            // the server spells them. The cast matters because tolower is undefined for negative
            // chars.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        at = eol + 2;
    }
    // Without a Content-Length the body counts as empty and the reply as complete once its head is
    // there.
    std::size_t length = out.headers.count("content-length") ? std::stoul(out.headers["content-length"]) : 0;
    // With the blank line found at 50 and a length of 5, 59 bytes are needed. Status and headers
    // are already filled in when this returns false.
    if (data.size() < end + 4 + length) return false;
    out.body = data.substr(end + 4, length);
    return true;
}

}  // namespace

// Returns a socket the caller must close, or -1. SOCK_CLOEXEC keeps it from leaking into a server
// started later, which would hold the connection open.
int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int connectFrom(int port, const char* sourceAddress) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, sourceAddress, &from.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads one byte at a time so that nothing after the blank line is consumed; the body stays in the
// socket for the caller, who keeps owning it. A timeout or a close yields an empty string.
std::string readHead(int fd, int timeoutMs) {
    std::string data;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char c;
    while (data.find("\r\n\r\n") == std::string::npos) {
        // The remaining time is worked out anew for each byte, so a trickling server cannot
        // stretch the total wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
        if (recv(fd, &c, 1, 0) != 1) return {};
        data += c;
    }
    return data;
}

Reply sendRaw(int port, const std::string& raw, int timeoutMs) {
    Reply reply;
    int fd = connectTo(port);
    if (fd < 0) return reply;
    std::size_t sent = 0;
    while (sent < raw.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the test process.
        ssize_t n = send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may answer and close before taking everything
        sent += static_cast<std::size_t>(n);
    }
    std::string data;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[8192];
    while (!parseReply(data, reply)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    // A reply cut short may have left a status and headers behind; they are cleared so that it
    // cannot pass for a real answer.
    if (!parseReply(data, reply)) reply = Reply{};
    return reply;
}

Reply request(int port, const std::string& method, const std::string& target, const std::string& body,
              const std::string& token, const std::vector<std::string>& extraHeaders) {
    std::string raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.empty()) raw += "Authorization: Bearer " + token + "\r\n";
    for (const auto& h : extraHeaders) raw += h + "\r\n";
    // A POST states its length even when empty, as "Content-Length: 0"; a GET without a body sends
    // no such header.
    if (!body.empty() || method == "POST") raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return sendRaw(port, raw + "\r\n" + body);
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tierup-server-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place. On failure the path stays empty, and
    // the destructor then removes nothing.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

// Port 0 lets the kernel choose, and getsockname reads the choice back. PostgreSQL needs this
// because its port is given on the command line, whereas the score server listens on port 0 and
// prints what it got.
int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t size = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    close(fd);
    return ntohs(addr.sin_port);
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) kill9();
}

bool ServerProcess::start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    int out[2];
    // Both ends close on exec, but the copy dup2 makes as descriptor 1 does not, so the server
    // keeps only its standard output.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> all = {TIERUP_SERVER_EXE, "--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        // The kernel kills the server if the test dies first. The signal is tied to the forking
        // thread, so start must be called from a thread that outlives the server.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], 1);
        if (openFileLimit > 0) {
            rlimit files{static_cast<rlim_t>(openFileSoftLimit > 0 ? openFileSoftLimit : openFileLimit),
                         static_cast<rlim_t>(openFileLimit)};
            setrlimit(RLIMIT_NOFILE, &files);
        }
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    // The parent's write end must go, or a server that dies early would not show as end of file
    // and the read would wait out its poll.
    close(out[1]);
    std::string line;
    char c;
    // The 15 s apply to each byte awaited, not to the whole line.
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0 && read(out[0], &c, 1) == 1) line += c;
    close(out[0]);
    auto at = line.find("127.0.0.1:");
    if (at == std::string::npos) {
        std::fprintf(stderr, "server did not start: %s\n", line.c_str());
        kill9();
        return false;
    }
    port_ = std::atoi(line.c_str() + at + 10);
    return port_ > 0;
}

void ServerProcess::kill9() {
    // The guard matters: kill with -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Asks for an orderly end and waits without a limit. The result is the raw waitpid status, to be
// read with WIFEXITED and the like, or -1 if nothing was running.
int ServerProcess::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

std::string PgCluster::binDir() {
    std::error_code ec;
    std::string best;
    // With the error code a missing folder gives an empty loop instead of an exception. Paths
    // compare as text, so 16 wins over 15.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        auto bin = entry.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && bin.string() > best) best = bin.string();
    }
    return best;
}

// PostgreSQL refuses to run as root; a root test runs it as Debian's postgres user, in a folder it owns.
bool PgCluster::run(const std::string& command) {
    std::string prefix = geteuid() == 0 ? "runuser -u postgres -- " : "";
    return std::system((prefix + command + " >>" + dir_->path() + "/setup.log 2>&1").c_str()) == 0;
}

bool PgCluster::start() {
    std::string bin = binDir();
    if (bin.empty()) return false;
    dir_ = std::make_unique<TempDir>();
    if (geteuid() == 0) {
        passwd* pg = getpwnam("postgres");
        // mkdtemp makes the folder accessible to its owner only, so it must change hands before
        // initdb runs as postgres.
        if (!pg || chown(dir_->path().c_str(), pg->pw_uid, pg->pw_gid) != 0) return false;
    }
    port_ = freePort();
    std::string data = dir_->path() + "/data";
    if (!run(bin + "/initdb -D " + data + " -U postgres --auth=trust -E UTF8")) return false;
    // -w returns once the cluster accepts connections, so servers can be started right away; -k
    // puts its Unix socket into the temp folder instead of the system's.
    started_ = run(bin + "/pg_ctl -D " + data + " -l " + dir_->path() + "/server.log -w -o \"-p " +
                   std::to_string(port_) + " -k " + dir_->path() + " -h 127.0.0.1\" start");
    return started_;
}

PgCluster::~PgCluster() {
    // Immediate mode skips the orderly shutdown, which is fine for data about to be deleted; -w
    // makes sure the processes are gone before dir_ removes their folder.
    if (started_) run(binDir() + "/pg_ctl -D " + dir_->path() + "/data -m immediate -w stop");
}

std::string PgCluster::url() const { return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/postgres"; }

std::string testReplay(std::uint32_t seed, long long score, const std::map<std::string, long long>& extra,
                       const std::string& round) {
    std::string text = "tierup-test-replay 1\nseed " + std::to_string(seed) + "\nscore " + std::to_string(score) +
                       "\ntier 5\nframes 3600\n";
    // The extra lines come in key order because the map is sorted, so equal arguments give equal
    // bytes.
    if (!round.empty()) text += "round " + round + "\n";
    for (const auto& [k, v] : extra) text += k + " " + std::to_string(v) + "\n";
    char check[32];
    // The checksum covers all the text before its own line, so that line must come last.
    std::snprintf(check, sizeof check, "check %08x\n", fnv1a(text));
    return text + check;
}

Account registerPlayer(int port, const std::string& name) {
    auto r = request(port, "POST", "/api/players", nlohmann::json{{"name", name}}.dump());
    auto j = r.json();
    // A refused name gives an empty Account; callers notice by its empty token.
    if (r.status != 201 || !j.is_object()) return {};
    return {j["player"].get<long long>(), j["token"].get<std::string>()};
}

std::pair<std::string, std::uint32_t> newRound(int port, const std::string& token, bool daily) {
    auto r = request(port, "POST", "/api/rounds", nlohmann::json{{"daily", daily}}.dump(), token);
    auto j = r.json();
    if (r.status != 201 || !j.is_object()) return {};
    return {j["round"].get<std::string>(), j["seed"].get<std::uint32_t>()};
}

nlohmann::json waitVerdict(int port, const std::string& token, long long submission, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        auto j = request(port, "GET", "/api/submissions/" + std::to_string(submission), "", token).json();
        std::string status = j.is_object() ? j.value("status", "") : "";
        // Anything but queued or waiting ends the wait, including an error object without a
        // status, so a failure shows at once. If the deadline passes, the result is a null json.
        if (j.is_object() && status != "queued" && status != "waiting") return j;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

}  // namespace server_test

// What the desktop tests with real X input share: starting programs (never through a shell), reading their output,
// waiting for them, and reading a running game's state. Every wait is for a state (a line, an exit, a dump, a frame
// count); its deadline is generous and only ends a run that hangs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace desktop_e2e {

using Clock = std::chrono::steady_clock;

// How long any one wait may last before the run is taken for hung. A machine with every core busy runs the
// sanitizer build at a few frames a second; a healthy run stays far below this.
constexpr double kHung = 120;

inline std::optional<std::string> onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

// The environment of this process with DISPLAY (and the audio driver) set for the children.
inline std::vector<std::string> childEnvironment(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("SDL_VIDEODRIVER=", 0) == 0 || v.rfind("SDL_AUDIODRIVER=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("SDL_AUDIODRIVER=dummy");  // no sound device needed, and none disturbed
    return env;
}

// Starts a program; its stdout goes to *outFd (a pipe) when asked for, else to /dev/null. Descriptors that
// are not close-on-exec stay open in the child (Xvfb writes its display number to one). -1 on failure.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int* outFd = nullptr) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int pipeFds[2] = {-1, -1};
    if (outFd) {
        if (pipe(pipeFds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&fa, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (outFd) {
        close(pipeFds[1]);
        if (rc == 0)
            *outFd = pipeFds[0];
        else
            close(pipeFds[0]);
    }
    return rc == 0 ? pid : -1;
}

// One line from fd, waiting at most `seconds`; nullopt at a timeout or the end of the stream.
inline std::optional<std::string> readLine(int fd, std::string& buffer, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        size_t nl = buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            return line;
        }
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char chunk[65536];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer.append(chunk, size_t(n));
    }
}

// Waits for a child for at most `seconds`; its exit status, or nullopt when it is still running.
inline std::optional<int> waitFor(pid_t pid, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

/// An X display of the test's own (Xvfb) and xdotool on it.
class XDisplay {
public:
    ~XDisplay() { stop(); }
    /// Starts Xvfb with a screen of that geometry ("800x1200x24") and any further options ("-dpi", "192") on a free
    /// display; "" when it runs, else why the test cannot run here (a skip).
    std::string start(const std::string& screen, const std::vector<std::string>& extra = {}) {
        auto xvfb = onPath("Xvfb");
        xdotool_ = onPath("xdotool").value_or("");
        if (!xvfb || xdotool_.empty()) return "needs Xvfb and xdotool";
        // Xvfb picks a free display and writes its number to the descriptor it is given.
        int fds[2];
        if (pipe(fds) != 0) return "no pipe";
        std::vector<std::string> args = {*xvfb,       "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                         "-nolisten", "tcp"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = spawn(args, childEnvironment(":0"));
        close(fds[1]);
        std::string buf;
        auto number = pid_ > 0 ? readLine(fds[0], buf, 20) : std::nullopt;
        close(fds[0]);
        if (!number || number->empty()) return "Xvfb did not start";
        name_ = ":" + *number;
        return "";
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    /// The display's name (":3").
    const std::string& name() const { return name_; }

    /// Runs xdotool with these arguments; its output, or nullopt when it failed.
    std::optional<std::string> xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), xdotool_);
        int fd = -1;
        pid_t pid = spawn(args, childEnvironment(name_), &fd);
        if (pid < 0) return std::nullopt;
        std::string out, buf;
        while (auto l = readLine(fd, buf, 10)) out += *l + "\n";
        close(fd);
        auto rc = waitFor(pid, 10);
        if (!rc) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return rc && *rc == 0 ? std::optional<std::string>(out) : std::nullopt;
    }

    /// The first visible window of the process; nullopt when none showed before the deadline.
    std::optional<std::string> windowOf(pid_t pid, double seconds = kHung) const {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        do {
            if (auto w = xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}))
                return w->substr(0, w->find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (Clock::now() < until);
        return std::nullopt;
    }

private:
    std::string xdotool_, name_;
    pid_t pid_ = -1;
};

/// A running game's state, read from its --dump-on-exit file, which SIGUSR1 has the game write anew at its next
/// frame (whole, through a rename).
class LiveState {
public:
    LiveState() = default;
    LiveState(pid_t pid, std::string file) : pid_(pid), file_(std::move(file)) {}

    /// The state at the game's next frame; a discarded value when none came before the deadline.
    nlohmann::json now(double seconds = kHung) const {
        std::error_code ec;
        std::filesystem::remove(file_, ec);
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        // The game sets its handler up after its window shows; before that the signal would end it.
        while (!catchesUsr1()) {
            if (pid_ <= 0 || kill(pid_, 0) != 0 || Clock::now() >= until) return nlohmann::json::value_t::discarded;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A frame between two worlds (a round's end, a fresh menu) has no state to write and lets the ask go; it
        // is asked again while none comes.
        for (int i = 0; !std::filesystem::exists(file_, ec); ++i) {
            if (Clock::now() >= until || (i % 50 == 0 && kill(pid_, SIGUSR1) != 0))
                return nlohmann::json::value_t::discarded;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(file_);
        return nlohmann::json::parse(in, nullptr, false);
    }

    /// The first state `ready` holds of, looked at frame after frame; the last state seen when the deadline
    /// passes first (for the failure's message).
    nlohmann::json until(const std::function<bool(const nlohmann::json&)>& ready, double seconds = kHung) const {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        nlohmann::json last;
        for (;;) {
            nlohmann::json s = now(std::max(1.0, std::chrono::duration<double>(end - Clock::now()).count()));
            if (s.is_object()) {
                if (ready(s)) return s;
                last = std::move(s);
            }
            if (Clock::now() >= end) {
                std::fprintf(stderr, "desktop test: waited %.0f s for a state that did not come; the last seen: %s\n",
                             seconds, last.is_object() ? summary(last).c_str() : "none");
                return last.is_object() ? last : nlohmann::json(nlohmann::json::value_t::discarded);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    /// The state once the game's loop has gone round `frames` more times (each dump is written by one, after the
    /// loop has read the input waiting for it): input sent before the call has been read and acted on by then,
    /// however slowly the game runs, and even where nothing else moves (a card over the game, a popup's stillness).
    nlohmann::json afterFrames(int frames, double seconds = kHung) const {
        nlohmann::json s = now(seconds);
        for (int i = 0; i < frames && s.is_object(); ++i) s = now(seconds);
        return s;
    }

private:
    static std::string summary(const nlohmann::json& s) {
        return "state " + s.value("state", std::string("?")) + ", frame " + std::to_string(s.value("frame", -1)) +
               (s.contains("watch") ? ", watching " + s["watch"].dump() : std::string()) +
               (s.contains("server") ? ", server " + s["server"].dump().substr(0, 300) : std::string()) +
               (s.contains("prefs") ? ", prefs " + s["prefs"].dump().substr(0, 300) : std::string());
    }

    // Whether the process has a handler for SIGUSR1 (the SigCgt mask of /proc/PID/status).
    bool catchesUsr1() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGUSR1 - 1)) & 1;
        return false;
    }

    pid_t pid_ = -1;
    std::string file_;
};

}  // namespace desktop_e2e

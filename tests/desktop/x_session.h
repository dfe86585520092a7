// What the desktop tests with real X input share: starting programs (never through a shell), reading their output
// with a time limit, and waiting for them.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace desktop_e2e {

using Clock = std::chrono::steady_clock;

inline std::optional<std::string> onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

// The environment of this process with DISPLAY (and the audio driver) set for the children.
inline std::vector<std::string> childEnvironment(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
            v.rfind("SDL_AUDIODRIVER=", 0) == 0)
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
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int pipeFds[2] = {-1, -1};
    if (outFd) {
        if (pipe(pipeFds) != 0)
            return -1;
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
        if (left <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            continue;
        char chunk[65536];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt;
        buffer.append(chunk, size_t(n));
    }
}

// Waits for a child for at most `seconds`; its exit status, or nullopt when it is still running.
inline std::optional<int> waitFor(pid_t pid, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

/// An X display of the test's own (Xvfb) and xdotool on it.
class XDisplay {
public:
    ~XDisplay() { stop(); }
    /// Starts Xvfb with a screen of that geometry ("800x1200x24") and any further options ("-dpi", "192") on a free display; "" when it runs, else why the
    /// test cannot run here (a skip).
    std::string start(const std::string& screen, const std::vector<std::string>& extra = {}) {
        auto xvfb = onPath("Xvfb");
        xdotool_ = onPath("xdotool").value_or("");
        if (!xvfb || xdotool_.empty())
            return "needs Xvfb and xdotool";
        // Xvfb picks a free display and writes its number to the descriptor it is given.
        int fds[2];
        if (pipe(fds) != 0)
            return "no pipe";
        std::vector<std::string> args = {*xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = spawn(args, childEnvironment(":0"));
        close(fds[1]);
        std::string buf;
        auto number = pid_ > 0 ? readLine(fds[0], buf, 20) : std::nullopt;
        close(fds[0]);
        if (!number || number->empty())
            return "Xvfb did not start";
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
        if (pid < 0)
            return std::nullopt;
        std::string out, buf;
        while (auto l = readLine(fd, buf, 10))
            out += *l + "\n";
        close(fd);
        auto rc = waitFor(pid, 10);
        if (!rc) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return rc && *rc == 0 ? std::optional<std::string>(out) : std::nullopt;
    }

    /// The first visible window of the process, waited for up to 10 s; nullopt when none showed.
    std::optional<std::string> windowOf(pid_t pid) const {
        for (int i = 0; i < 100; ++i) {
            if (auto w = xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}))
                return w->substr(0, w->find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }

private:
    std::string xdotool_, name_;
    pid_t pid_ = -1;
};

}  // namespace desktop_e2e

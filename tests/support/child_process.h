// Forked children for the tests that kill a process or fill its disk: run a body in a child, read its report.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace tu_test {

// How a forked child ended, and what it wrote to its report pipe (empty when all went well).
struct ChildEnd {
    int status = 0;
    std::string report;
};

inline std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

// The child never returns into the test framework: it ends with _exit or a signal. No SQLite connection
// may be open in the parent across the fork.
inline ChildEnd runChild(const std::function<void(int reportFd)>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, "pipe failed"};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    ChildEnd end;
    end.report = readAll(fds[0]);
    close(fds[0]);
    waitpid(pid, &end.status, 0);
    return end;
}

}  // namespace tu_test

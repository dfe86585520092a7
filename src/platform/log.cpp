// Debug log capture.
#include "platform/log.h"

#include <cstdio>

namespace tu {

namespace {
std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
}
bool echo = false;
constexpr size_t kMaxKept = 100000;  // a runner that never dumps must not grow without bound
}  // namespace

void logLine(const std::string& line) {
    auto& l = lines();
    if (l.size() >= kMaxKept) l.erase(l.begin(), l.begin() + kMaxKept / 2);
    l.push_back(line);
    if (echo) std::fprintf(stderr, "%s\n", line.c_str());
}
void logWarning(const std::string& line) { logLine(line); }
void logError(const std::string& line) { logLine(line); }

std::vector<std::string> drainLog() {
    std::vector<std::string> out;
    out.swap(lines());
    return out;
}

const std::vector<std::string>& peekLog() { return lines(); }

void setLogEcho(bool toStderr) { echo = toStderr; }

}  // namespace tu

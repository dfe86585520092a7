// The debug log: every line the game writes, captured for tests and the headless runner, echoed where asked.
#pragma once

#include <string>
#include <vector>

namespace tu {

void logLine(const std::string& line);
void logWarning(const std::string& line);  // same stream; kept apart for front ends that colour it
void logError(const std::string& line);
std::vector<std::string> drainLog();        // lines since the last drain
const std::vector<std::string>& peekLog();  // the same, without draining
void setLogEcho(bool toStderr);             // desktop: echo to stderr; runner: keep stdout clean

}  // namespace tu

// A verifier that keeps the headless runner's --verify contract for replays of a tiny text format of its own,
// so that the server's tests can make a replay slow, hang, burn CPU or crash the verifier at will.
//
// Format: lines "tierup-test-replay 1", then "key value" (seed, score, tier, frames, startLevel, sleep-ms, spin,
// crash; "round ID" the issued round it names; "start.FIELD N" and "end.FIELD N" the saved record's fields at the
// round's start, from the new-player record, and at its end, from its start), the last line "check HEX": FNV-1a of
// everything before it. Exit 0 valid, 1 invalid, 2 unreadable.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "server/progress.h"

namespace {

std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

int answer(bool valid, const std::map<std::string, long long>& v, const std::string& reason, int code,
           const std::string& round = {}) {
    auto get = [&](const char* k) { return v.count(k) ? v.at(k) : 0LL; };
    nlohmann::json out = {{"valid", valid},
                          {"score", get("score")},
                          {"tier", get("tier")},
                          {"frames", get("frames")},
                          {"seconds", get("frames") / 60.0},
                          {"hash", "0123456789abcdef"},
                          {"seed", get("seed")},
                          {"startLevel", get("startLevel")},
                          {"version", "test"},
                          {"reason", reason},
                          {"round", round}};
    nlohmann::json start = server::Progress::newPlayer().toJson();
    for (const auto& [k, value] : v)
        if (k.starts_with("start."))
            start[k.substr(6)] = k == "start.noAds" ? nlohmann::json(value != 0) : nlohmann::json(value);
    nlohmann::json end = start;
    for (const auto& [k, value] : v)
        if (k.starts_with("end."))
            end[k.substr(4)] = k == "end.noAds" ? nlohmann::json(value != 0) : nlohmann::json(value);
    out["saved"] = {{"start", start}, {"end", end}};
    std::printf("%s\n", out.dump().c_str());
    return code;
}

void logRun(const char* path) {
    const char* log = std::getenv("TIERUP_TEST_VERIFIER_LOG");
    if (!log) return;
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return;
    std::string line = std::to_string(getpid()) + " " + path + "\n";
    (void)!write(fd, line.data(), line.size());
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--verify") return answer(false, {}, "usage: --verify FILE", 2);
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    logRun(argv[2]);
    auto at = text.rfind("check ");
    if (!in || !text.starts_with("tierup-test-replay 1\n") || at == std::string::npos) {
        return answer(false, {}, "not a replay", 2);
    }
    std::map<std::string, long long> values;
    std::string round;
    std::istringstream lines(text.substr(0, at));
    std::string key, value;
    std::getline(lines, key);
    while (lines >> key >> value) {
        if (key == "round")
            round = value;
        else
            values[key] = std::strtoll(value.c_str(), nullptr, 10);
    }
    if (std::strtoul(text.c_str() + at + 6, nullptr, 16) != fnv1a(text.substr(0, at))) {
        return answer(false, values, "checksum mismatch", 1, round);
    }
    if (values["crash"]) std::abort();
    if (values["sleep-ms"]) std::this_thread::sleep_for(std::chrono::milliseconds(values["sleep-ms"]));
    for (volatile unsigned long spin = 0; values["spin"];) spin = spin + 1;
    return answer(true, values, "", 0, round);
}

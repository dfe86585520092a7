// Record files, and the one way a record becomes a session: the verifier, a replay watched and a round resumed
// all start from the same store, clock, seed, round and generators.
#include "frontends/midend/records.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "frontends/midend/session_hooks.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "scenes/main_scene.h"

namespace tu::midend {

bool writeReplayFile(const std::string& path, const tu::Replay& r, std::string& why) {
    std::vector<uint8_t> bytes = tu::encodeReplay(r);
    std::string tmp = path + ".part";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        why = "cannot write " + path;
        return false;
    }
    return true;
}

std::optional<tu::Replay> readReplayFile(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return why = "cannot read " + path, std::nullopt;
    std::vector<uint8_t> bytes;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buf, buf + in.gcount());
        if (bytes.size() > tu::kMaxReplayBytes + 64)
            return why = path + " is larger than any round's record", std::nullopt;
    }
    return tu::decodeReplay(bytes.data(), bytes.size(), why);
}

std::unique_ptr<tu::Session> sessionFromRecord(const tu::Replay& r, tu::ReplayPlayer& player,
                                               std::unique_ptr<tu::PrefStore> store,
                                               std::function<bool(const tu::TickEvent&, std::string&)> call) {
    // The store as the round found it; a resumed round's own keys (the kept rounds) stay as they are.
    tu::PrefStore& into = store ? *store : tu::prefs();
    for (const auto& e : into.entries())
        if (!tu::isReplayKey(e.key)) into.deleteKey(e.key);
    for (const auto& e : r.header.prefs) {
        if (e.isInt)
            into.setInt(e.key, e.i);
        else
            into.setString(e.key, e.s);
    }
    tu::Session::Config sc;
    sc.store = std::move(store);
    sc.clock = r.header.clock;
    sc.seed = r.header.seed;
    sc.services = tu::Session::Services::Replay;
    sc.replay = &player;
    sc.call = call ? std::move(call) : playerCall;
    sc.load = sessionLoad;
    sc.freshRounds = true;
    sc.carry = r.header.carry;
    scenes::registerScenes();
    auto session = std::make_unique<tu::Session>(std::move(sc));
    session->setRound(r.header.round);
    // The session seeds the board's generator as it starts; the states the record holds go in after that.
    tu::Random::restore(r.header.board);
    tu::WheelRandom::restore(r.header.wheel);
    return session;
}

}  // namespace tu::midend

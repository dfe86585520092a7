// Replays checked headless: the verdict on a record played in a fresh session, and what `tierup-sim --verify
// FILE` prints.
#include "frontends/sim/verify.h"

#include <algorithm>
#include <memory>
#include <ostream>

#include "frontends/midend/records.h"
#include "frontends/midend/session_hooks.h"
#include "platform/pref_store.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "shell/data_save_module.h"
#include "shell/game_manager.h"

namespace sim {

namespace {
constexpr char kTooLong[] = "more frames than the record claims";
constexpr char kEndsEarly[] = "the record ends before its last frame";

// The reason a replay of r stops for on its stream alone (empty when it reads through to its end with the frames
// the header claims), with the frames it reads before that.
std::string streamFault(const tu::Replay& r, uint64_t limit, uint64_t& frames) {
    tu::StreamCheck c = tu::checkReplayStream(r, limit);
    frames = c.frames;
    if (c.outcome == tu::StreamCheck::Outcome::Fault) return c.why;
    if (c.outcome == tu::StreamCheck::Outcome::TooLong) return kTooLong;
    return c.frames != r.header.frames ? kEndsEarly : "";
}
}  // namespace

namespace {
// A saved record's text as the game reads it: the new player's record when there is none or it is unreadable.
nlohmann::json savedRecord(const std::string& text) {
    DataSaveModule d;
    if (!text.empty())
        if (auto read = DataSaveModule::fromJson(text)) d = *read;
    return nlohmann::json::parse(d.toJson());
}
}  // namespace

Verdict verifyReplay(const tu::Replay& r, uint64_t maxFrames) {
    Verdict v;
    v.seed = r.header.seed;
    v.version = r.header.version;
    v.startLevel = r.header.startLevel;
    v.round = r.header.round;
    std::string startData;
    for (const auto& e : r.header.prefs)
        if (e.key == GameManager::kDataKey && !e.isInt) startData = e.s;
    v.savedStart = savedRecord(startData);
    uint64_t limit = std::min(maxFrames, r.header.frames);
    // A stream that cannot be read to its end, or holds another count of frames than its header claims, is
    // refused before a session is built: the session and its scene cost far more than reading the whole stream.
    if (std::string why = streamFault(r, limit, v.frames); !why.empty()) {
        v.reason = why;
        return v;
    }
    tu::ReplayPlayer player(r);
    std::unique_ptr<tu::Session> played =
        tu::midend::sessionFromRecord(r, player, std::make_unique<tu::MemoryPrefStore>(), tu::midend::playerCall);
    tu::Session& session = *played;
    tu::Recorder again(nullptr, nullptr);
    session.setObserver(&again);

    tu::TickInput in;
    std::string why;
    // The seed a round is dealt from is the one in force when it starts (a shared board's round reseeds the
    // generator then); reseeding while it runs would deal the rest of it from another seed than the one claimed.
    // A record carries the generator's state too: until something seeds it, a state that is not its seed's
    // would deal another opening whatever seed the record names.
    tu::Pcg32 named;
    named.seed(r.header.seed);
    bool fromSeed = r.header.board == named;
    bool inRound = false, ended = false;
    // The start level the menu deals from is one the saved record the round started from allows.
    int32_t levelMax = v.savedStart.value("levelMax", 0);
    for (;;) {
        tu::ReplayPlayer::Next n = player.next(in);
        if (n == tu::ReplayPlayer::Next::End) break;
        if (n == tu::ReplayPlayer::Next::Error) break;
        // A round's record ends with the tick its round ended in: nothing a player did after it is the round's.
        if (ended) {
            why = "an input after the round's end";
            break;
        }
        if (in.frame && session.ticks() >= limit) {
            why = kTooLong;
            break;
        }
        uint64_t seeded = session.reseeds();
        if (!session.step(in, &why)) {
            why = "an input the game refused: " + why;
            break;
        }
        if (player.failed()) break;
        fromSeed = fromSeed || session.reseeds() != seeded;
        // The lose popup ends a round, also where the game's state still says CONTINUE (the offer declined):
        // PLAY AGAIN then deals the next round from its own seed.
        tu::RoundView round = session.roundView();
        bool now = round.inRound && !round.over;
        if (now && !inRound && !fromSeed) {
            why = "the record's board generator does not start from its seed";
            break;
        }
        if (now && !inRound) v.seed = session.seed();
        if (now && !inRound && round.startLevel > std::max(0, levelMax)) {
            why = "a start level the saved record does not allow: " + std::to_string(round.startLevel) +
                  " (its levelMax is " + std::to_string(levelMax) + ")";
            break;
        }
        ended = ended || again.roundEnded() || session.roundPending();
        if (now && inRound && session.seed() != v.seed) {
            why = "the generator was reseeded during the round";
            break;
        }
        inRound = now;
    }
    if (why.empty() && player.failed()) why = player.error();
    v.frames = session.ticks();
    v.seconds = tu::rt().time();
    std::optional<tu::Replay> mine = again.snapshot(r.header.end);
    if (mine) {
        v.score = again.roundScore();
        v.tier = mine->header.tier;
        v.startLevel = mine->header.startLevel;
    }
    session.setObserver(nullptr);
    if (why.empty() && v.frames != r.header.frames) why = kEndsEarly;
    if (why.empty() && (!mine || mine->stream != r.stream)) {
        size_t at = 0;
        while (mine && at < mine->stream.size() && at < r.stream.size() && mine->stream[at] == r.stream[at]) ++at;
        why = "the replay departs from the record at stream byte " + std::to_string(at);
    }
    // The hash is the dearest part of a verdict; a replay already refused does not need it.
    if (why.empty()) v.hash = tu::roundHash(tu::midend::stateHash(), r.header.round);
    if (why.empty() && v.hash != r.header.hash) why = "the final state differs from the recorded one";
    if (why.empty() && (v.score != r.header.score || v.tier != r.header.tier || v.startLevel != r.header.startLevel))
        why = "the score, tier or start level differs from the recorded one";
    if (why.empty() && r.header.end == tu::ReplayEnd::Interrupted)
        why = "the round did not end (an interrupted record)";
    v.valid = why.empty();
    v.reason = why;
    if (v.valid) v.savedEnd = savedRecord(tu::prefs().getString(GameManager::kDataKey));
    return v;
}

std::string verdictJson(const Verdict& v) {
    nlohmann::json j = {
        {"valid", v.valid},   {"score", v.score},           {"tier", v.tier},
        {"frames", v.frames}, {"seconds", v.seconds},       {"hash", tu::midend::hashText(v.hash)},
        {"seed", v.seed},     {"startLevel", v.startLevel}, {"version", v.version},
        {"reason", v.reason}, {"round", v.round},           {"saved", {{"start", v.savedStart}, {"end", v.savedEnd}}}};
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int verifyMain(const std::string& path, std::ostream& out, std::ostream& err) {
    std::string why;
    std::optional<tu::Replay> r = tu::midend::readReplayFile(path, why);
    if (!r) {
        err << "verify: " << why << "\n";
        Verdict bad;
        bad.reason = why;
        out << verdictJson(bad) << "\n";
        return 2;
    }
    Verdict v = verifyReplay(*r);
    out << verdictJson(v) << "\n";
    return v.valid ? 0 : 1;
}

}  // namespace sim

// The replay record's stream: recording it from a session's ticks and reading it back as ticks.
#include "platform/replay.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/prefs.h"

namespace tu {

using namespace replay_wire;

namespace {

// Integer division rounding down and up, for either sign.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// Negating both ways turns rounding down into rounding up: ceilDiv(7, 2) is -floorDiv(-7, 2) =
// -(-4) = 4, and ceilDiv(-7, 2) is -3.
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// A glide's position after i frames: its start plus i steps of v/1024 quanta, rounded to the nearest quantum.
constexpr int64_t kGlideScale = 1024;
// Adding half the scale before rounding down gives the nearest quantum, ties going up. Each
// position is worked out from the start, so rounding errors never build up: v = 1536 gives offsets
// 2, 3, 5 for i = 1, 2, 3. Recorder::extendGlide inverts exactly this formula, so the two must
// change together.
int64_t glideAt(int64_t start, int64_t v, int64_t i) { return start + floorDiv(i * v + kGlideScale / 2, kGlideScale); }
constexpr size_t kGlideMin = 6;  // shorter straight runs cost less as single steps

}  // namespace

// ---- what a record may hold ------------------------------------------------------------------------------------

void ItemAccount::frame() {
    // The per-tick count restarts with each frame, while items_ and frames_ run on through the
    // whole record.
    ++frames_;
    tick_ = 0;
}

// Counts one input and returns an empty string when it is allowed, otherwise the reason it is not.
// The recorder and the player both count through this class, so a record is judged by the same
// limits when written and when read.
std::string ItemAccount::item() {
    ++items_;
    if (++tick_ > kMaxItemsPerTick) return "more inputs in one tick than a player makes";
    if (items_ > kItemsBeyondFrames + frames_) return "more inputs than a player makes in the record's time";
    return {};
}

// The general limits come first; when they refuse the event, invited_ is not told of it.
std::string ItemAccount::raised(const ServiceEventRecord& e) {
    std::string why = item();
    return why.empty() ? invited_.raised(e) : why;
}

// ---- recording -------------------------------------------------------------------------------------------------

Recorder::Recorder(std::function<uint64_t()> stateHash, Finished roundEnded)
    : stateHash_(std::move(stateHash)), roundEnded_(std::move(roundEnded)) {}

void Recorder::begin() {
    // Starts a record from the world as it stands now. The header takes what a replay has to begin
    // from, and the stream then holds just what changes after it.
    started_ = true;
    // A record from here on: nothing of the one before it (its stream, its frames, where its pointer was).
    rec_ = Replay{};
    spoiled_.clear();
    // Steps are counted from the origin, so the first frame that moves carries the pointer's whole
    // position.
    qx_ = qy_ = 0;
    vx_ = vy_ = 0;
    held_ = inRound_ = over_ = false;
    idle_ = frames_ = 0;
    seg_.clear();
    names_.clear();
    score_ = tier_ = startLevel_ = 0;
    account_ = ItemAccount{};
    ended_ = false;
    ReplayHeader& h = rec_.header;
    h.version = gameVersion();
    h.seed = Session::current() ? Session::current()->seed() : 1;
    h.board = Random::state();
    h.wheel = WheelRandom::state();
    h.clock = Clock::now();
    // The stored settings go in because the game can read them during play; the replay's own keys
    // are left out.
    for (auto& e : prefs().entries())
        if (!isReplayKey(e.key)) h.prefs.push_back(e);
    if (Session::current()) {
        h.carry = Session::current()->carry();
        h.round = Session::current()->round();
    }
}

// A round left for a new one (the pause popup's replay) ends here, in the world it was played in.
void Recorder::beforeFreshRound() {
    // A round already over was handed up by frameEnd() when it was lost, so just one still being
    // played is closed here.
    if (started_ && inRound_ && !over_) {
        ended_ = true;
        if (spoiled_.empty() && roundEnded_) roundEnded_(finish(ReplayEnd::Home));
    }
    // Without this, frameEnd() would see the old round disappear and report it a second time as
    // Home.
    inRound_ = false;
}

// Keeps the first reason. Recording goes on, but until begin() clears it neither the callback nor
// snapshot() gives the record out.
void Recorder::spoil(const std::string& why) {
    if (spoiled_.empty()) spoiled_ = why;
}

// One held frame's step as the smallest item that says it, given the step before it.
void writeStep(Writer& w, int64_t dx, int64_t dy, int64_t vx, int64_t vy) {
    // What is stored is the change from the previous step, which is small while a drag keeps its
    // speed. A change of (1, -1) becomes (2 * 3 + 0) = 6 in the high four bits, and the player
    // gets it back as 6 / 3 - 1 = 1 and 6 % 3 - 1 = -1.
    int64_t rx = dx - vx, ry = dy - vy;
    if (rx >= -1 && rx <= 1 && ry >= -1 && ry <= 1) {
        w.u8(uint8_t(kNudge | (((rx + 1) * 3 + (ry + 1)) << 4)));
    } else if (rx >= -8 && rx <= 7 && ry >= -8 && ry <= 7) {
        // Both changes share one byte as signed four-bit numbers: (-3, 5) is written as 0xd5.
        w.u8(kMove);
        w.u8(uint8_t(((rx & 0xf) << 4) | (ry & 0xf)));
    } else if (rx >= -128 && rx <= 127 && ry >= -128 && ry <= 127) {
        w.u8(kMove8);
        w.u8(uint8_t(int8_t(rx)));
        w.u8(uint8_t(int8_t(ry)));
    } else {
        // Too large a change falls back to a full frame item, which holds the step itself and not
        // its change. The flag 4 says the pointer is held, as it is on every frame gathered in
        // seg_.
        w.u8(uint8_t(kFrame | (4 << 4)));
        w.zz(dx);
        w.zz(dy);
    }
}

// Writes the waiting run without clearing it, so finish() can close a copy of the stream while the
// recorder carries on. An idle run and a drag run never wait together, because frameBegin()
// flushes one before it starts the other.
void Recorder::writeRuns(std::vector<uint8_t>& out) const {
    Writer w{out};
    if (idle_) {
        w.u8(kIdle);
        // A run has at least one frame, so its length is stored less one: five idle frames are
        // written as 4.
        w.var(idle_ - 1);
    }
    if (seg_.empty()) return;
    // Any speed between the low and high bounds reproduces every point of the run, so the low one
    // is as exact as the others.
    if (seg_.size() >= kGlideMin) {
        w.u8(kGlide);
        w.var(seg_.size() - 1);
        w.zz(segLoX_);
        w.zz(segLoY_);
        return;
    }
    // A short run is written step by step, starting from the position and step that held just
    // before it, which is what the player has at that place in the stream.
    int64_t px = segX0_, py = segY0_, vx = segVx_, vy = segVy_;
    for (const auto& [x, y] : seg_) {
        writeStep(w, x - px, y - py, vx, vy);
        vx = x - px;
        vy = y - py;
        px = x;
        py = y;
    }
}

// Writes out whichever run is waiting, idle or drag. It has to come before any other item is
// appended, or that item would land ahead of frames that were played before it.
void Recorder::flushIdle() {
    writeRuns(rec_.stream);
    idle_ = 0;
    seg_.clear();
}

// Extends the straight run being gathered by the held frame at (x, y); false when no one glide reaches every
// point of it (the run is then written and a new one starts).
bool Recorder::extendGlide(int32_t x, int32_t y) {
    // The number of frames from the run's start to this point, counting from 1 as glideAt() does.
    int64_t i = int64_t(seg_.size()) + 1;
    // Narrows the speeds v for which glideAt() lands on d after i frames, that is 1024d - 512 <= i
    // * v < 1024d + 512. With d = 2 at i = 1 the range is 1536 to 2559; d = 3 at i = 2 allows 1280
    // to 1791, which leaves 1536 to 1791. An empty range means no single speed fits.
    auto bounds = [&](int64_t d, int64_t& lo, int64_t& hi) {
        lo = std::max(lo, ceilDiv(kGlideScale * d - kGlideScale / 2, i));
        hi = std::min(hi, ceilDiv(kGlideScale * d + kGlideScale / 2, i) - 1);
        return lo <= hi;
    };
    // An empty run has no bounds yet, so it starts from limits wider than any pointer step needs.
    int64_t lx = seg_.empty() ? INT64_MIN / 4 : segLoX_, hx = seg_.empty() ? INT64_MAX / 4 : segHiX_;
    int64_t ly = seg_.empty() ? INT64_MIN / 4 : segLoY_, hy = seg_.empty() ? INT64_MAX / 4 : segHiY_;
    // The length cap keeps a run well under the kMaxReplayFrames at which the player refuses one.
    if (!bounds(x - segX0_, lx, hx) || !bounds(y - segY0_, ly, hy) || seg_.size() >= kMaxReplayFrames / 2) return false;
    // The bounds are stored only once both axes fit, so after a refusal the old run is intact and
    // can still be written.
    segLoX_ = lx, segHiX_ = hx, segLoY_ = ly, segHiY_ = hy;
    seg_.emplace_back(x, y);
    return true;
}

void Recorder::event(const TickEvent& e) {
    // A first load, or a load of the fresh round scene at any time, starts a new record. The load
    // is then written as its first item, at byte 0, the one place where the player accepts a load.
    bool first = e.kind == TickEvent::Load && (!started_ || e.value == kFreshRoundScene);
    if (first) begin();
    if (!started_) return;
    // What a player cannot do makes the record one no verifier takes: it is not handed up.
    if (e.kind == TickEvent::Load && !first) spoil("a scene loaded during the recorded round");
    if (e.kind == TickEvent::Seed) spoil("the board's generator seeded during the recorded round");
    // An input over the limits is still written; it just makes the record one that is not handed
    // up.
    if (std::string why = account_.item(); !why.empty()) spoil(why);
    flushIdle();
    Writer w{rec_.stream};
    switch (e.kind) {
        case TickEvent::Focus:
            w.u8(uint8_t(kFocus | (e.on ? 0x10 : 0)));
            break;
        case TickEvent::Pause:
            w.u8(uint8_t(kPause | (e.on ? 0x10 : 0)));
            break;
        case TickEvent::Call:
        case TickEvent::Toggle: {
            // A toggle is a call whose one flag bit (0x80) marks it and whose argument bit carries the value.
            bool toggle = e.kind == TickEvent::Toggle;
            bool argBit = toggle ? e.on : bool(e.arg);
            // A name is spelled out at its first use and referred to by its index afterwards. The
            // player builds the same list in the same order, so calls and toggles must both add to
            // it.
            auto it = std::find(names_.begin(), names_.end(), e.name);
            w.u8(uint8_t(kCall | (argBit ? 0x10 : 0) | (it != names_.end() ? 0x20 : 0) |
                         (!toggle && e.text ? 0x40 : 0) | (toggle ? 0x80 : 0)));
            if (it != names_.end()) {
                w.var(uint64_t(it - names_.begin()));
            } else {
                w.str(e.name);
                names_.push_back(e.name);
            }
            // A toggle is complete here, since its value already went out in the argument bit.
            if (toggle) break;
            if (e.arg) w.zz(*e.arg);
            if (e.text) w.str(*e.text);
            break;
        }
        case TickEvent::Clock:
            w.u8(kClock);
            w.zz(e.value);
            break;
        case TickEvent::Load:
            w.u8(kLoad);
            w.var(uint64_t(e.value));
            break;
        case TickEvent::Seed:
            w.u8(kSeed);
            w.var(uint64_t(e.value));
            break;
    }
}

void Recorder::frameBegin(const TickInput& in) {
    if (!started_) return;
    account_.frame();
    // Steps are differences between quantised positions, so summing them gives back each position
    // exactly.
    int32_t qx = quantise(in.pointer.x), qy = quantise(in.pointer.y);
    int64_t dx = int64_t(qx) - qx_, dy = int64_t(qy) - qy_;
    // A press, a release or a back needs the flags of a full frame item; the shorter items have no
    // room for them.
    bool edges = in.pointerDown || in.pointerUp || in.back;
    int64_t rx = dx - vx_, ry = dy - vy_;  // the step's change from the last one
    qx_ = qx;
    qy_ = qy;
    vx_ = dx;
    vy_ = dy;
    bool wasHeld = held_;
    held_ = in.pointerHeld;
    // Idle means nothing changed, whether the pointer is up or held still. The last step is now
    // zero, and the player also zeroes it when it reads an idle run.
    if (!edges && in.pointerHeld == wasHeld && dx == 0 && dy == 0) {
        // Flushed only when a drag run is waiting; doing so on every idle frame would write each
        // as a run of its own.
        if (!seg_.empty()) flushIdle();
        ++idle_;
        return;
    }
    bool drag = !edges && in.pointerHeld && wasHeld;
    if (drag) {
        if (idle_) flushIdle();
        if (seg_.empty()) {
            // The fields already hold this frame's values, so the previous position and step are
            // worked back from the differences: qx - dx is where the pointer was, and dx - rx is
            // the step before this one.
            segX0_ = qx - dx, segY0_ = qy - dy, segVx_ = dx - rx, segVy_ = dy - ry;
        }
        if (extendGlide(qx, qy)) return;
        // The point does not fit the run, so the run is written and a new one starts at the
        // previous position with this point as its first. A single point always has a speed that
        // reaches it.
        flushIdle();
        segX0_ = qx - dx, segY0_ = qy - dy, segVx_ = dx - rx, segVy_ = dy - ry;
        extendGlide(qx, qy);
        return;
    }
    flushIdle();
    Writer w{rec_.stream};
    // Also reached when the pointer moves without being held, with all four flags clear.
    uint8_t flags =
        uint8_t((in.pointerDown ? 1 : 0) | (in.pointerUp ? 2 : 0) | (in.pointerHeld ? 4 : 0) | (in.back ? 8 : 0));
    w.u8(uint8_t(kFrame | (flags << 4)));
    w.zz(dx);
    w.zz(dy);
}

void Recorder::frameEnd(const RoundView& round) {
    if (!started_) return;
    ++frames_;
    // Going straight from over back into play counts as the same round, so its best tier and start
    // level are kept.
    if (round.inRound && !inRound_ && !over_) {
        tier_ = 0;
        startLevel_ = round.startLevel;
    }
    // Outside a round these stay as they were, so a round left for home is reported with the last
    // score seen in it and the highest tier it reached.
    if (round.inRound || round.over) {
        score_ = round.score;
        tier_ = std::max(tier_, round.tier);
    }
    // The end is found by comparing this frame with the one before, so inRound_ and over_ may be
    // updated only after the test.
    std::optional<ReplayEnd> end;
    if (round.over && !over_)
        end = ReplayEnd::Lost;
    else if (inRound_ && !round.inRound && !round.over)
        end = ReplayEnd::Home;
    inRound_ = round.inRound;
    over_ = round.over;
    if (end) ended_ = true;
    if (end && spoiled_.empty() && roundEnded_) roundEnded_(finish(*end));
}

// The record up to now; the recorder itself goes on unchanged (an idle run in progress stays open), so that a
// round's end leaves no mark in the rest of the session's stream.
Replay Recorder::finish(ReplayEnd end) {
    Replay r = rec_;
    writeRuns(r.stream);
    r.stream.push_back(kEnd);
    ReplayHeader& h = r.header;
    h.frames = frames_;
    h.score = score_;
    h.tier = tier_;
    h.startLevel = startLevel_;
    // The hash is taken from the live game at this moment, so finish() must run before the world
    // moves on from the state the record ends in.
    h.hash = stateHash_ ? roundHash(stateHash_(), h.round) : 0;
    h.end = end;
    return r;
}

// Gives the record so far without waiting for a round to end; nothing comes back before a record
// has begun or once it is spoiled.
std::optional<Replay> Recorder::snapshot(ReplayEnd end) {
    if (!started_ || !spoiled_.empty()) return std::nullopt;
    return finish(end);
}

void Recorder::answer(int64_t value) {
    if (!started_) return;
    flushIdle();
    Writer w{rec_.stream};
    // The common answers 0 and 1 fit in the item's high four bits; other values set 2 there and
    // follow as a signed number.
    if (value == 0 || value == 1) {
        w.u8(uint8_t(kAnswer | (value << 4)));
    } else {
        w.u8(uint8_t(kAnswer | 0x20));
        w.zz(value);
    }
}

void Recorder::serviceCall(ServiceCall call) {
    if (!started_) return;
    // The player tells its account of the same call in nextCall(), so both sides judge later
    // events alike.
    account_.called(call);
    flushIdle();
    rec_.stream.push_back(kSvcCall);
    rec_.stream.push_back(uint8_t(call));
}

void Recorder::serviceEvent(int depth, const ServiceEventRecord& e) {
    if (!started_) return;
    // The depth is stored in four bits, so 15 is the deepest level that can be written.
    if (depth > 15) return spoil("service events nested too deep to record");
    if (std::string why = account_.raised(e); !why.empty()) spoil(why);
    flushIdle();
    Writer w{rec_.stream};
    w.u8(uint8_t(kSvcEvent | (depth << 4)));
    w.u8(e.code);
    // Only fields that differ from their defaults are written. A number with a first text gives 2
    // + 4 = 6, and the player leaves the rest as a fresh record has them.
    uint8_t present =
        uint8_t((e.flag ? 1 : 0) | (e.number ? 2 : 0) | (e.text1.empty() ? 0 : 4) | (e.text2.empty() ? 0 : 8));
    w.u8(present);
    if (present & 2) w.zz(e.number);
    if (present & 4) w.str(e.text1);
    if (present & 8) w.str(e.text2);
}

// ---- reading back ----------------------------------------------------------------------------------------------

void ReplayPlayer::fail(const std::string& why) {
    // Keeps the first error, which names the real cause. Once it is set, every later read stops at
    // once.
    if (error_.empty()) error_ = why + " (record byte " + std::to_string(pos_) + ")";
}

bool ReplayPlayer::readVar(uint64_t& v) {
    // The reader is a temporary one; pos_ is the single cursor and takes its position back even
    // when the read fails.
    Reader rd{r_.stream.data(), r_.stream.size(), pos_};
    v = rd.var();
    pos_ = rd.pos;
    if (!rd.ok) fail("the record's stream is cut short");
    return rd.ok;
}

bool ReplayPlayer::readZz(int64_t& v) {
    uint64_t u = 0;
    if (!readVar(u)) return false;
    // Undoes the zigzag form, in which the lowest bit is the sign: 0, 1, 2, 3 stand for 0, -1, 1,
    // -2.
    v = int64_t(u >> 1) ^ -int64_t(u & 1);
    return true;
}

bool ReplayPlayer::readStr(std::string& s) {
    Reader rd{r_.stream.data(), r_.stream.size(), pos_};
    s = rd.str();
    pos_ = rd.pos;
    if (!rd.ok) fail("the record's stream is cut short");
    return rd.ok;
}

bool ReplayPlayer::countItem() {
    if (std::string why = account_.item(); !why.empty()) fail(why);
    return !failed();
}

// Hands out one tick at a time, either a frame or a single input placed before the next frame.
// Frames left in a run come before any new byte is read.
ReplayPlayer::Next ReplayPlayer::next(TickInput& out) {
    out = TickInput{};
    if (failed()) return Next::Error;
    auto frame = [&](bool down, bool up, bool back) {
        account_.frame();
        out.pointerDown = down;
        out.pointerUp = up;
        out.back = back;
        out.pointerHeld = held_;
        out.pointer = {dequantise(qx_), dequantise(qy_)};
        return Next::Tick;
    };
    // A step is bounded before it is added: a far pointer is refused, not wrapped round (any step reaching past
    // the screen from anywhere on it is as far off as a pointer may be).
    auto moveBy = [&](int64_t dx, int64_t dy) {
        constexpr int64_t kFar = 2000000;
        if (dx < -kFar || dx > kFar || dy < -kFar || dy > kFar) return fail("a pointer far off the screen"), false;
        int64_t x = qx_ + dx, y = qy_ + dy;
        if (x < -1000000 || x > 1000000 || y < -1000000 || y > 1000000)
            return fail("a pointer far off the screen"), false;
        // Nothing changes until both axes have passed. The step is kept because the short drag
        // items are relative to it.
        qx_ = int32_t(x);
        qy_ = int32_t(y);
        vx_ = dx;
        vy_ = dy;
        return true;
    };
    if (idleLeft_) {
        --idleLeft_;
        return frame(false, false, false);
    }
    // Moves to the glide's next position by the difference from the current one, so after the run
    // the last step is the one the recorder had, and the next short item decodes correctly.
    auto glideStep = [&] {
        ++glideI_;
        --glideLeft_;
        return moveBy(glideAt(glideX0_, glideVx_, glideI_) - qx_, glideAt(glideY0_, glideVy_, glideI_) - qy_)
                   ? frame(false, false, false)
                   : Next::Error;
    };
    if (glideLeft_) return glideStep();
    if (!more()) return fail("the record's stream has no end mark"), Next::Error;
    size_t at = pos_;
    uint8_t b = r_.stream[pos_++];
    uint8_t op = b & 0xf, p = b >> 4;
    TickEvent ev;
    // The item may be an input that takes no frame; the cases that do produce one set this back to
    // true.
    out.frame = false;
    switch (op) {
        case kEnd:
            if (more()) return fail("bytes after the stream's end mark"), Next::Error;
            return Next::End;
        case kIdle:
        case kGlide: {
            uint64_t n = 0;
            if (!readVar(n)) return Next::Error;
            if (n >= kMaxReplayFrames) return fail("a run longer than a round may be"), Next::Error;
            if (op == kGlide && !held_) return fail("a drag step while the pointer is up"), Next::Error;
            out.frame = true;
            if (op == kIdle) {
                // The first frame is returned right away, so the stored length less one is exactly
                // what remains.
                idleLeft_ = n;
                vx_ = vy_ = 0;
                return frame(false, false, false);
            }
            int64_t gx = 0, gy = 0;
            if (!readZz(gx) || !readZz(gy)) return Next::Error;
            // A speed of 2^32 is 4194304 quanta a frame, already more than moveBy() accepts, so
            // this refuses no usable glide and keeps the products in glideAt() small.
            if (gx < -(int64_t(1) << 32) || gx > (int64_t(1) << 32) || gy < -(int64_t(1) << 32) ||
                gy > (int64_t(1) << 32))
                return fail("a glide faster than any pointer"), Next::Error;
            glideLeft_ = n + 1;
            glideI_ = 0;
            glideX0_ = qx_, glideY0_ = qy_, glideVx_ = gx, glideVy_ = gy;
            return glideStep();
        }
        case kFrame: {
            int64_t dx = 0, dy = 0;
            if (!readZz(dx) || !readZz(dy) || !moveBy(dx, dy)) return Next::Error;
            if ((p & 1) && (p & 2)) return fail("a frame that both presses and releases"), Next::Error;
            // Set before frame() runs, as frame() copies it into the tick.
            held_ = p & 4;
            out.frame = true;
            return frame(p & 1, p & 2, p & 8);
        }
        case kMove: {
            if (!more()) return fail("the record's stream is cut short"), Next::Error;
            uint8_t d = r_.stream[pos_++];
            if (!held_) return fail("a drag step while the pointer is up"), Next::Error;
            // Each half is moved to the top of a signed byte and shifted down to spread its sign:
            // 0xd5 gives -48 >> 4 = -3 and 80 >> 4 = 5.
            if (!moveBy(vx_ + (int8_t(uint8_t(d & 0xf0)) >> 4), vy_ + (int8_t(uint8_t(d << 4)) >> 4)))
                return Next::Error;
            out.frame = true;
            return frame(false, false, false);
        }
        case kMove8: {
            if (r_.stream.size() - pos_ < 2) return fail("the record's stream is cut short"), Next::Error;
            int8_t dx = int8_t(r_.stream[pos_]), dy = int8_t(r_.stream[pos_ + 1]);
            pos_ += 2;
            if (!held_) return fail("a drag step while the pointer is up"), Next::Error;
            if (!moveBy(vx_ + dx, vy_ + dy)) return Next::Error;
            out.frame = true;
            return frame(false, false, false);
        }
        case kNudge: {
            if (!held_) return fail("a drag step while the pointer is up"), Next::Error;
            // Three changes on each axis make nine combinations, 0 to 8.
            if (p > 8) return fail("an item the format does not have"), Next::Error;
            if (!moveBy(vx_ + p / 3 - 1, vy_ + p % 3 - 1)) return Next::Error;
            out.frame = true;
            return frame(false, false, false);
        }
        case kFocus:
            ev.kind = TickEvent::Focus;
            ev.on = p & 1;
            break;
        case kPause:
            ev.kind = TickEvent::Pause;
            ev.on = p & 1;
            break;
        case kCall: {
            ev.kind = TickEvent::Call;
            if (p & 2) {
                uint64_t k = 0;
                if (!readVar(k)) return Next::Error;
                if (k >= names_.size()) return fail("a call naming an operation not named before"), Next::Error;
                ev.name = names_[size_t(k)];
            } else {
                if (!readStr(ev.name)) return Next::Error;
                names_.push_back(ev.name);
            }
            // With the toggle bit set, the argument bit is the value itself and no integer
            // follows.
            if (p & 8) {
                if (p & 4) return fail("a toggle with a text"), Next::Error;
                ev.kind = TickEvent::Toggle;
                ev.on = p & 1;
                break;
            }
            if (p & 1) {
                int64_t a = 0;
                if (!readZz(a)) return Next::Error;
                if (!fitsInt32(a)) return fail("a call's argument out of range"), Next::Error;
                ev.arg = int32_t(a);
            }
            if (p & 4) {
                if (p & 1) return fail("a call with both an integer and a text"), Next::Error;
                std::string text;
                if (!readStr(text)) return Next::Error;
                ev.text = std::move(text);
            }
            break;
        }
        case kClock:
            ev.kind = TickEvent::Clock;
            if (!readZz(ev.value)) return Next::Error;
            break;
        case kLoad:
        case kSeed: {
            uint64_t v = 0;
            if (!readVar(v)) return Next::Error;
            ev.kind = op == kLoad ? TickEvent::Load : TickEvent::Seed;
            if (op == kLoad && v > 1000) return fail("a scene that does not exist"), Next::Error;
            // A record starts where its world was built; a player loads no scene and seeds no generator.
            if (op == kLoad && at != 0) return fail("an input no player can make: a scene load"), Next::Error;
            if (op == kSeed) return fail("an input no player can make: a seed for the board's generator"), Next::Error;
            ev.value = int64_t(v);
            break;
        }
        // These items are taken between ticks by nextAnswer(), nextCall() and nextEvent(). One
        // still standing here was never asked for, so the game has parted from the record.
        case kAnswer:
        case kSvcCall:
        case kSvcEvent:
            return fail("a service answer where the game asked for none"), Next::Error;
        default:
            return fail("an item the format does not have"), Next::Error;
    }
    // Frames have returned by now and were counted in frame(); this counts the inputs.
    if (!countItem()) return Next::Error;
    out.before.push_back(std::move(ev));
    return Next::Tick;
}

bool ReplayPlayer::nextAnswer(int64_t& value) {
    if (failed()) return false;
    // An unfinished run means the recorded game was still playing plain frames here, so a question
    // now is a mismatch.
    if (idleLeft_ || glideLeft_ || !more() || (r_.stream[pos_] & 0xf) != kAnswer)
        return fail("the game asked a service for an answer the record does not hold"), false;
    uint8_t p = r_.stream[pos_++] >> 4;
    if (p == 2) return readZz(value);
    if (p > 1) return fail("an answer the format does not have"), false;
    value = p;
    return true;
}

bool ReplayPlayer::nextCall(ServiceCall call) {
    if (failed()) return false;
    // The whole first byte is compared, so the unused high bits must be zero.
    if (idleLeft_ || glideLeft_ || r_.stream.size() - pos_ < 2 || r_.stream[pos_] != kSvcCall ||
        r_.stream[pos_ + 1] != uint8_t(call))
        return fail("the game called its services otherwise than recorded"), false;
    pos_ += 2;
    account_.called(call);
    return true;
}

// False without an error means that no event stands here at this depth, which is normal; failed()
// tells the two apart.
bool ReplayPlayer::nextEvent(int depth, ServiceEventRecord& e) {
    if (failed() || idleLeft_ || glideLeft_ || !more()) return false;
    uint8_t b = r_.stream[pos_];
    // An event of another depth is left unread for the level it belongs to.
    if ((b & 0xf) != kSvcEvent || (b >> 4) != depth) return false;
    ++pos_;
    if (r_.stream.size() - pos_ < 2) return fail("the record's stream is cut short"), false;
    e = ServiceEventRecord{};
    e.code = r_.stream[pos_++];
    uint8_t present = r_.stream[pos_++];
    if (e.code > lastServiceEventCode() || present > 15) return fail("a service event the format does not have"), false;
    e.flag = present & 1;
    int64_t n = 0;
    // An absent number leaves n at 0, the value the recorder leaves out.
    if ((present & 2) && (!readZz(n) || !fitsInt32(n))) return fail("a service event's number out of range"), false;
    e.number = int32_t(n);
    if ((present & 4) && !readStr(e.text1)) return false;
    if ((present & 8) && !readStr(e.text2)) return false;
    if (std::string why = account_.raised(e); !why.empty()) return fail(why), false;
    return true;
}

}  // namespace tu

namespace tu {

namespace {
// The service items after a tick, taken in the order they stand, each as the game's question for it would take
// it; a run's frames must all be handed out first, as a service asked in the middle of one finds no answer.
void takeServiceItems(ReplayPlayer& p, const std::vector<uint8_t>& s) {
    while (!p.inRun() && !p.failed() && p.position() < s.size()) {
        size_t at = p.position();
        uint8_t op = s[at] & 0xf;
        bool taken = false;
        if (op == kAnswer) {
            int64_t value = 0;
            taken = p.nextAnswer(value);
        } else if (op == kSvcCall) {
            // When the call's byte is cut off, 0 is passed and nextCall() fails on the missing
            // length.
            taken = p.nextCall(ServiceCall(at + 1 < s.size() ? s[at + 1] : 0));
        } else if (op == kSvcEvent) {
            ServiceEventRecord e;
            taken = p.nextEvent(s[at] >> 4, e);
        }
        if (!taken) return;
    }
}
}  // namespace

// Walks the whole stream without running the game, so it finds faults of form and of the input
// limits, but cannot tell whether the game would have asked for these service items.
StreamCheck checkReplayStream(const Replay& r, uint64_t maxFrames) {
    StreamCheck c;
    ReplayPlayer p(r);
    TickInput in;
    for (;;) {
        ReplayPlayer::Next n = p.next(in);
        if (n == ReplayPlayer::Next::End) return c;
        if (n == ReplayPlayer::Next::Error) break;
        // Tested before counting, so a record of exactly maxFrames passes and the next frame makes
        // it too long.
        if (in.frame && c.frames >= maxFrames) {
            c.outcome = StreamCheck::Outcome::TooLong;
            return c;
        }
        c.frames += in.frame ? 1 : 0;
        takeServiceItems(p, r.stream);
        if (p.failed()) break;
    }
    c.outcome = StreamCheck::Outcome::Fault;
    c.why = p.error();
    return c;
}

}  // namespace tu

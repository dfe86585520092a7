// Checks the synthesised sounds: length, headroom, click-free edges, a tune that does not come round soon,
// merge voices that climb with the tier, and a sound of its own for every occasion.
#include "platform/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <set>

namespace tu {
namespace {

struct ClipCase {
    const char* name;
    double minSeconds, maxSeconds;
    bool loop;
};

const ClipCase kClips[] = {
    {"OTHER", 0.06, 0.10, false},     {"SYNTHESIS", 0.15, 0.21, false},   {"TROPHY", 0.60, 0.80, false},
    {"DEATH", 0.50, 0.70, false},     {"LINE", 0.2, 0.4, false},          {"DANGER", 0.25, 0.4, false},
    {"POWERUP", 0.3, 0.5, false},     {"OTHER#coin", 0.2, 0.35, false},   {"OTHER#star", 0.3, 0.45, false},
    {"SYNTHESIS#0", 0.2, 0.3, false}, {"SYNTHESIS#19", 0.3, 0.45, false}, {"OTHER#7", 0.2, 0.4, false},
    {"music", 30.0, 60.0, true},
};

void PrintTo(const ClipCase& k, std::ostream* os) { *os << k.name; }

int peak(const std::vector<int16_t>& s, size_t from, size_t to) {
    int m = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) m = std::max(m, std::abs(static_cast<int>(s[i])));
    return m;
}

// Sign changes per second over [from, to): twice the frequency of a clean dominant tone.
double crossingRate(const Clip& c, size_t from, size_t to) {
    int changes = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((c.samples[i - 1] < 0) != (c.samples[i] < 0)) ++changes;
    return changes * static_cast<double>(c.sampleRate) / static_cast<double>(to - from);
}

size_t at(const Clip& c, double seconds) { return static_cast<size_t>(seconds * c.sampleRate); }

class SynthClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(SynthClip, HasItsLengthAndLoopFlag) {
    const ClipCase& k = GetParam();
    Clip c = synthesizeClip(k.name);
    ASSERT_FALSE(c.samples.empty());
    EXPECT_EQ(c.sampleRate, 44100);
    EXPECT_EQ(c.loop, k.loop);
    double seconds = static_cast<double>(c.samples.size()) / c.sampleRate;
    EXPECT_GE(seconds, k.minSeconds);
    EXPECT_LE(seconds, k.maxSeconds);
}

TEST_P(SynthClip, IsDeterministicAndKeepsItsLengthAtOtherRates) {
    const ClipCase& k = GetParam();
    Clip a = synthesizeClip(k.name), b = synthesizeClip(k.name);
    EXPECT_EQ(a.samples, b.samples);
    Clip low = synthesizeClip(k.name, 22050);
    EXPECT_EQ(low.sampleRate, 22050);
    EXPECT_NEAR(static_cast<double>(low.samples.size()) / 22050, static_cast<double>(a.samples.size()) / 44100, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Clips, SynthClip, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<ClipCase>& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '#', '_');
                             return n;
                         });

// Every clip a front end may be asked for: audible, with headroom for several at once, and without a click
// where it starts, stops or (the tune) comes round.
TEST(Synth, EveryNamedClipIsAudibleWithHeadroomAndClickFreeEdges) {
    for (const std::string& name : synthClipNames()) {
        SCOPED_TRACE(name);
        Clip c = synthesizeClip(name);
        ASSERT_GT(c.samples.size(), 200u);
        const int whole = peak(c.samples, 0, c.samples.size());
        EXPECT_LT(whole, 32767 * 0.85) << "clips must leave headroom so several can play together";
        EXPECT_GT(whole, 32767 * 0.1) << "a clip this quiet would be inaudible";
        if (c.loop) {
            // Played end to start, the step across the loop point must look like its neighbours: no larger than
            // twice the largest step within 2 ms on either side (tones change slope slowly; a cut does not).
            const size_t n = c.samples.size(), near = at(c, 0.002);
            int neighbourStep = 0;
            for (size_t i = 1; i < near; ++i)
                neighbourStep = std::max({neighbourStep, std::abs(c.samples[i] - c.samples[i - 1]),
                                          std::abs(c.samples[n - i] - c.samples[n - i - 1])});
            EXPECT_LE(std::abs(c.samples.front() - c.samples.back()), 2 * neighbourStep + 2);
            continue;
        }
        const size_t edge = at(c, 0.002);
        EXPECT_LT(std::abs(c.samples.front()), 328);
        EXPECT_LT(std::abs(c.samples.back()), 328);
        EXPECT_LT(peak(c.samples, 0, edge), whole / 4) << "first 2 ms";
        EXPECT_LT(peak(c.samples, c.samples.size() - edge, c.samples.size()), whole / 4) << "last 2 ms";
    }
}

// The chime, the fanfare, the coin, the star point, the power-up and the line climb; the loss sinks: compared by
// the dominant pitch of the first and the last quarter of the clip.
TEST(Synth, PitchMovesTheWayTheSoundDescribes) {
    struct Direction {
        const char* name;
        bool rising;
    };
    for (const Direction& d : {Direction{"SYNTHESIS", true}, Direction{"TROPHY", true}, Direction{"OTHER#coin", true},
                               Direction{"OTHER#star", true}, Direction{"POWERUP", true}, Direction{"LINE", true},
                               Direction{"DEATH", false}, Direction{"DANGER", false}}) {
        Clip c = synthesizeClip(d.name);
        ASSERT_FALSE(c.samples.empty()) << d.name;
        const size_t n = c.samples.size(), quarter = n / 4;
        double early = crossingRate(c, 0, quarter), late = crossingRate(c, n - quarter, n);
        if (d.rising)
            EXPECT_GT(late, early * 1.2) << d.name;
        else
            EXPECT_LT(late, early / 1.2) << d.name;
    }
}

// A merge's voice climbs with the tier it made, every tier above the one before it, a vertical merge's and a
// dragged one's alike; the top tiers ring longer than the first.
TEST(Synth, MergeVoicesRiseWithTheTier) {
    double below = 0;
    size_t firstLength = 0;
    for (int tier = 0; tier < kMergeVoices; ++tier) {
        SCOPED_TRACE(tier);
        Clip c = synthesizeClip("SYNTHESIS#" + std::to_string(tier));
        ASSERT_FALSE(c.samples.empty());
        // The tier's own note sounds alone until the octave comes in at 60 ms.
        double pitch = crossingRate(c, at(c, 0.008), at(c, 0.058));
        EXPECT_GT(pitch, below * 1.03);
        below = pitch;
        EXPECT_EQ(synthesizeClip("OTHER#" + std::to_string(tier)).samples, c.samples);
        if (tier == 0) firstLength = c.samples.size();
        if (tier == kMergeVoices - 1) {
            EXPECT_GT(c.samples.size(), firstLength + at(c, 0.08));
        }
    }
}

// What sets two clips apart to a listener: how long they sound and the pitch of their opening and their end.
struct Signature {
    double seconds, early, late;
};

Signature signature(const Clip& c) {
    const size_t n = c.samples.size(), quarter = n / 4;
    return {double(n) / c.sampleRate, crossingRate(c, 0, quarter), crossingRate(c, n - quarter, n)};
}

bool apart(const Signature& a, const Signature& b) {
    auto ratio = [](double x, double y) { return std::max(x, y) / std::max(1e-9, std::min(x, y)); };
    return ratio(a.seconds, b.seconds) > 1.15 || ratio(a.early, b.early) > 1.15 || ratio(a.late, b.late) > 1.15;
}

TEST(Synth, EachOccasionHasASoundOfItsOwn) {
    const char* occasions[] = {"OTHER",   "SYNTHESIS", "SYNTHESIS#3", "SYNTHESIS#12", "OTHER#coin", "OTHER#star",
                               "POWERUP", "LINE",      "DANGER",      "DEATH",        "TROPHY"};
    for (const char* a : occasions)
        for (const char* b : occasions) {
            if (std::string(a) >= b) continue;
            EXPECT_TRUE(apart(signature(synthesizeClip(a)), signature(synthesizeClip(b)))) << a << " and " << b;
        }
}

// The tune must not come round within itself: shifted by any whole number of bars short of its length it
// differs from itself by a good part of its own loudness (a four-bar loop played four times would not).
TEST(Synth, TheTuneDoesNotRepeatWithinItsLoop) {
    Clip c = synthesizeClip("music", 8000);
    ASSERT_FALSE(c.samples.empty());
    const size_t n = c.samples.size(), bar = static_cast<size_t>(std::lround(c.sampleRate / 3.0)) * 8;
    ASSERT_EQ(n % bar, 0u);
    double energy = 0;
    for (int16_t s : c.samples) energy += double(s) * s;
    for (size_t shift = bar; shift < n; shift += bar) {
        double diff = 0;
        for (size_t i = 0; i < n; ++i) {
            double d = double(c.samples[i]) - c.samples[(i + shift) % n];
            diff += d * d;
        }
        EXPECT_GT(diff / energy, 0.3) << "the tune repeats after " << shift / bar << " bars";
    }
}

TEST(Synth, UnknownNamesVoicesAndBadRatesGiveNoSamples) {
    for (const char* name : {"", "other", "MUSIC", "SYNTHESIS#20", "SYNTHESIS#-1", "SYNTHESIS#07", "SYNTHESIS#",
                             "TROPHY#3", "#7", "OTHER#coins", "SYNTHESIS#coin", "LINE#2", "music#1"})
        EXPECT_TRUE(synthesizeClip(name).samples.empty()) << name;
    EXPECT_TRUE(synthesizeClip("SYNTHESIS", 0).samples.empty());
    EXPECT_TRUE(synthesizeClip("SYNTHESIS", -44100).samples.empty());
}

TEST(Synth, AVoicedClipNamesTheSoundItPlays) {
    EXPECT_EQ(voiceClip("SYNTHESIS", "7"), "SYNTHESIS#7");
    EXPECT_EQ(voiceClip("OTHER", ""), "OTHER");
    EXPECT_EQ(soundOfClip("SYNTHESIS#7"), "SYNTHESIS");
    EXPECT_EQ(soundOfClip("OTHER#coin"), "OTHER");
    EXPECT_EQ(soundOfClip("DEATH"), "DEATH");
    std::set<std::string> names;
    for (const std::string& n : synthClipNames()) EXPECT_TRUE(names.insert(n).second) << n << " listed twice";
}

}  // namespace
}  // namespace tu

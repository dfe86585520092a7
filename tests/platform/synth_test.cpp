// Checks the synthesised sounds: length, headroom, click-free edges, seamless music loop, pitch direction.
#include "platform/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    {"OTHER", 0.06, 0.10, false},
    {"SYNTHESIS", 0.15, 0.21, false},
    {"TROPHY", 0.60, 0.80, false},
    {"DEATH", 0.50, 0.70, false},
    {"music", 8.0, 16.0, true},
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

class SynthClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(SynthClip, HasItsLengthLoopFlagAndHeadroom) {
    const ClipCase& k = GetParam();
    Clip c = synthesizeClip(k.name);
    ASSERT_FALSE(c.samples.empty());
    EXPECT_EQ(c.sampleRate, 44100);
    EXPECT_EQ(c.loop, k.loop);
    double seconds = static_cast<double>(c.samples.size()) / c.sampleRate;
    EXPECT_GE(seconds, k.minSeconds);
    EXPECT_LE(seconds, k.maxSeconds);
    int p = peak(c.samples, 0, c.samples.size());
    EXPECT_LT(p, 32767 * 0.85) << "clips must leave headroom so several can play together";
    EXPECT_GT(p, 32767 * 0.1) << "a clip this quiet would be inaudible";
}

TEST_P(SynthClip, EdgesAreClickFree) {
    const ClipCase& k = GetParam();
    Clip c = synthesizeClip(k.name);
    ASSERT_GT(c.samples.size(), 200u);
    if (k.loop) {
        // Played end to start, the step across the loop point must look like its neighbours: no larger than
        // twice the largest step within 2 ms on either side (tones change slope slowly; a cut does not).
        const size_t n = c.samples.size(), near = static_cast<size_t>(c.sampleRate * 0.002);
        int neighbourStep = 0;
        for (size_t i = 1; i < near; ++i)
            neighbourStep = std::max({neighbourStep, std::abs(c.samples[i] - c.samples[i - 1]),
                                      std::abs(c.samples[n - i] - c.samples[n - i - 1])});
        EXPECT_LE(std::abs(c.samples.front() - c.samples.back()), 2 * neighbourStep + 2);
        return;
    }
    const size_t edge = static_cast<size_t>(c.sampleRate * 0.002);
    const int whole = peak(c.samples, 0, c.samples.size());
    EXPECT_LT(std::abs(c.samples.front()), 328);
    EXPECT_LT(std::abs(c.samples.back()), 328);
    EXPECT_LT(peak(c.samples, 0, edge), whole / 4) << "first 2 ms";
    EXPECT_LT(peak(c.samples, c.samples.size() - edge, c.samples.size()), whole / 4) << "last 2 ms";
}

TEST_P(SynthClip, IsDeterministicAndKeepsItsLengthAtOtherRates) {
    const ClipCase& k = GetParam();
    Clip a = synthesizeClip(k.name), b = synthesizeClip(k.name);
    EXPECT_EQ(a.samples, b.samples);
    Clip low = synthesizeClip(k.name, 22050);
    EXPECT_EQ(low.sampleRate, 22050);
    EXPECT_NEAR(static_cast<double>(low.samples.size()) / 22050, static_cast<double>(a.samples.size()) / 44100,
                0.001);
}

INSTANTIATE_TEST_SUITE_P(AllClips, SynthClip, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

// The merge chime and the fanfare climb, the loss sound sinks: compared by the dominant pitch of the first
// and the last quarter of the clip.
TEST(Synth, PitchMovesTheWayTheSoundDescribes) {
    struct Direction {
        const char* name;
        bool rising;
    };
    for (const Direction& d : {Direction{"SYNTHESIS", true}, Direction{"TROPHY", true}, Direction{"DEATH", false}}) {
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

TEST(Synth, NamesAreExactlyTheTestedClips) {
    std::set<std::string> tested;
    for (const ClipCase& k : kClips) tested.insert(k.name);
    std::vector<std::string> names = synthClipNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), tested);
}

TEST(Synth, UnknownNamesAndBadRatesGiveNoSamples) {
    EXPECT_TRUE(synthesizeClip("").samples.empty());
    EXPECT_TRUE(synthesizeClip("other").samples.empty());
    EXPECT_TRUE(synthesizeClip("MUSIC").samples.empty());
    EXPECT_TRUE(synthesizeClip("SYNTHESIS", 0).samples.empty());
    EXPECT_TRUE(synthesizeClip("SYNTHESIS", -44100).samples.empty());
}

}  // namespace
}  // namespace tu

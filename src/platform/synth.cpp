// Recipes for the game's sounds: short effects and the looping menu and game tune.
#include "platform/synth.h"

#include <algorithm>
#include <cmath>

namespace tu {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One enveloped tone. Times in seconds from the clip's start, frequencies in Hz, amplitude as a fraction of
// full scale. The pitch glides exponentially from `freqFrom` to `freqTo` over the tone's length. The
// envelope rises as sin^2 over `attack`, then decays exponentially with time constant `decay` (0 holds),
// and falls as cos^2 to exactly zero over the last `release` seconds, so no tone starts or stops with a step.
struct Tone {
    double start = 0, length = 0;
    double freqFrom = 440, freqTo = 440;
    double amp = 0.3;
    double attack = 0.008, decay = 0, release = 0.03;
    double h2 = 0, h3 = 0;  // weights of the 2nd and 3rd harmonics, relative to the fundamental
};

// Adds `t` into `out`. With `wrap`, samples past the end continue at the start (for loops); without, they
// are dropped (recipes keep their tones inside the clip). A steady tone turns a unit phasor by a fixed angle
// each sample and takes its harmonics from it, so the long tones of the tune cost a few multiplications a
// sample; a gliding tone computes its phase outright.
void addTone(std::vector<double>& out, int sampleRate, const Tone& t, bool wrap) {
    if (out.empty()) return;
    const long total = static_cast<long>(out.size());
    const long first = std::lround(t.start * sampleRate);
    const long count = std::lround(t.length * sampleRate);
    if (count <= 0 || !(t.freqFrom > 0) || !(t.freqTo > 0)) return;
    const bool steady = t.freqFrom == t.freqTo;
    // The glide multiplies the phase step by the same factor every sample.
    const double glide = std::pow(t.freqTo / t.freqFrom, 1.0 / static_cast<double>(count));
    const double norm = t.amp / (1 + t.h2 + t.h3);
    double phase = 0, phaseStep = 2 * kPi * t.freqFrom / sampleRate;
    double c = 1, s = 0;  // the steady tone's phasor: cos and sin of its phase
    const double turnC = std::cos(phaseStep), turnS = std::sin(phaseStep);
    const long attackN = std::max(1L, std::lround(t.attack * sampleRate));
    const long releaseN = std::lround(t.release * sampleRate), releaseFrom = count - releaseN;
    const double decayStep = t.decay > 0 ? std::exp(-1.0 / (t.decay * sampleRate)) : 1.0;
    double decayed = 1;
    for (long n = 0; n < count; ++n) {
        double e = decayed;
        if (n < attackN) {
            double a = std::sin(0.5 * kPi * static_cast<double>(n) / static_cast<double>(attackN));
            e = a * a;
        } else {
            decayed *= decayStep;
        }
        if (releaseN > 0 && n > releaseFrom) {
            double r = std::cos(0.5 * kPi *
                                std::min(1.0, static_cast<double>(n - releaseFrom) / static_cast<double>(releaseN)));
            e *= r * r;
        }
        double sn, cs;
        if (steady) {
            sn = s;
            cs = c;
        } else {
            sn = std::sin(phase);
            cs = std::cos(phase);
        }
        long at = first + n;
        if (wrap) at %= total;
        if (at >= 0 && at < total) {
            double wave = sn;
            if (t.h2 != 0) wave += t.h2 * 2 * sn * cs;
            if (t.h3 != 0) wave += t.h3 * sn * (3 - 4 * sn * sn);
            out[static_cast<size_t>(at)] += norm * e * wave;
        }
        if (steady) {
            double nc = c * turnC - s * turnS;
            s = s * turnC + c * turnS;
            c = nc;
            if ((n & 1023) == 1023) {  // keep the phasor on the unit circle
                double k = 1 / std::sqrt(c * c + s * s);
                c *= k;
                s *= k;
            }
        } else {
            phase += phaseStep;
            if (phase >= 2 * kPi) phase -= 2 * kPi;
            phaseStep *= glide;
        }
    }
}

double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

std::vector<double> silence(double seconds, int sampleRate) {
    return std::vector<double>(static_cast<size_t>(std::lround(seconds * sampleRate)), 0.0);
}

// A soft tick for small actions: a short bright blip whose pitch drops quickly.
std::vector<double> other(int sr) {
    auto out = silence(0.08, sr);
    addTone(out, sr, {0, 0.08, 1250, 800, 0.4, 0.008, 0.03, 0.03, 0.15, 0}, false);
    return out;
}

// The merge chime: a fifth below, then the octave above it, slightly overlapping, bell-like.
std::vector<double> synthesis(int sr) {
    auto out = silence(0.18, sr);
    addTone(out, sr, {0.00, 0.10, midiHz(79), midiHz(79), 0.32, 0.008, 0.07, 0.04, 0.25, 0.08}, false);
    addTone(out, sr, {0.07, 0.11, midiHz(84), midiHz(84), 0.36, 0.008, 0.08, 0.05, 0.25, 0.08}, false);
    return out;
}

// The milestone fanfare: C major arpeggio up to the octave, the top note held and doubled softly below.
std::vector<double> trophy(int sr) {
    auto out = silence(0.70, sr);
    const int steps[3] = {72, 76, 79};
    for (int i = 0; i < 3; ++i)
        addTone(out, sr, {0.11 * i, 0.16, midiHz(steps[i]), midiHz(steps[i]), 0.3, 0.008, 0.25, 0.05, 0.3, 0.1}, false);
    addTone(out, sr, {0.33, 0.37, midiHz(84), midiHz(84), 0.32, 0.008, 0.35, 0.15, 0.3, 0.1}, false);
    addTone(out, sr, {0.33, 0.37, midiHz(72), midiHz(72), 0.10, 0.02, 0.35, 0.15, 0, 0}, false);
    return out;
}

// The loss: a tone sliding down an octave with a quieter minor third above it.
std::vector<double> death(int sr) {
    auto out = silence(0.60, sr);
    addTone(out, sr, {0, 0.60, midiHz(69), midiHz(57), 0.35, 0.012, 0.5, 0.15, 0.2, 0}, false);
    addTone(out, sr, {0, 0.60, midiHz(72), midiHz(60), 0.15, 0.012, 0.5, 0.15, 0, 0}, false);
    return out;
}

// A merge's voice: the chime pitched to the tier it made, so a player hears the board climb. The tier's note
// walks up the major scale from C4 (tier 0) to A6 (tier 19), with the octave above it ringing in; from tier
// 10 on a third note sparkles over both, and the higher the tier the longer it rings.
std::vector<double> mergeVoice(int tier, int sr) {
    static const int kScale[7] = {0, 2, 4, 5, 7, 9, 11};
    const int note = 60 + 12 * (tier / 7) + kScale[tier % 7];
    const double ring = 0.08 + 0.006 * tier;
    auto out = silence(0.14 + ring + 0.04, sr);
    addTone(out, sr, {0.00, 0.09, midiHz(note), midiHz(note), 0.30, 0.006, 0.06, 0.03, 0.25, 0.08}, false);
    addTone(out, sr, {0.06, 0.08 + ring, midiHz(note + 12), midiHz(note + 12), 0.30, 0.006, ring, 0.05, 0.2, 0.05},
            false);
    if (tier >= 10)
        addTone(out, sr, {0.10, ring, midiHz(note + 19), midiHz(note + 19), 0.12, 0.006, ring / 2, 0.03, 0, 0}, false);
    return out;
}

// A coin: two quick bright notes a fifth apart, the second held a little.
std::vector<double> coin(int sr) {
    auto out = silence(0.30, sr);
    addTone(out, sr, {0.00, 0.07, midiHz(81), midiHz(81), 0.28, 0.008, 0, 0.02, 0.2, 0}, false);
    addTone(out, sr, {0.07, 0.22, midiHz(88), midiHz(88), 0.30, 0.006, 0.25, 0.06, 0.2, 0}, false);
    return out;
}

// A star point: a fast sparkle of four rising notes, each ringing under the next.
std::vector<double> starPoint(int sr) {
    auto out = silence(0.40, sr);
    const int steps[4] = {84, 88, 91, 96};
    for (int i = 0; i < 4; ++i)
        addTone(out, sr, {0.05 * i, 0.40 - 0.05 * i, midiHz(steps[i]), midiHz(steps[i]), 0.18, 0.004, 0.09, 0.05, 0, 0},
                false);
    return out;
}

// A power-up: a sweep up two octaves with an octave shimmer, ending on a short high note.
std::vector<double> powerUp(int sr) {
    auto out = silence(0.45, sr);
    addTone(out, sr, {0.00, 0.30, 330, 1320, 0.28, 0.01, 0, 0.05, 0.3, 0}, false);
    addTone(out, sr, {0.00, 0.30, 660, 2640, 0.08, 0.01, 0, 0.05, 0, 0}, false);
    addTone(out, sr, {0.28, 0.17, midiHz(88), midiHz(88), 0.25, 0.005, 0.08, 0.06, 0.2, 0}, false);
    return out;
}

// A line rising: a low, soft push up a fifth, with a dull top that lands as the blocks do.
std::vector<double> lineRise(int sr) {
    auto out = silence(0.32, sr);
    addTone(out, sr, {0.00, 0.24, 98, 147, 0.34, 0.02, 0, 0.06, 0.5, 0.25}, false);
    addTone(out, sr, {0.20, 0.12, 147, 147, 0.22, 0.004, 0.04, 0.04, 0.3, 0}, false);
    return out;
}

// Danger: two urgent pulses, high then lower, with a hard edge from the third harmonic.
std::vector<double> danger(int sr) {
    auto out = silence(0.34, sr);
    addTone(out, sr, {0.00, 0.13, midiHz(81), midiHz(81), 0.30, 0.008, 0, 0.02, 0, 0.45}, false);
    addTone(out, sr, {0.17, 0.15, midiHz(77), midiHz(77), 0.30, 0.006, 0, 0.03, 0, 0.45}, false);
    return out;
}

// The tune: sixteen bars at 90 beats per minute on an eighth-note grid, 42.7 s before it comes round again,
// in four phrases: A (C Am F G), B (F G Em Am), A varied, and C (Dm G C G) leading back to the start. A
// plucked melody over a bass that changes its pattern with the phrase (halves, quarters, halves with the
// octave, quarters) and a quiet sustained chord per bar. The loop length is a whole number of grid steps,
// each a whole number of samples, so the loop point falls on the grid at every sample rate.
std::vector<double> music(int sr) {
    constexpr int kBars = 16, kStepsPerBar = 8, kSteps = kBars * kStepsPerBar;
    const long stepSamples = std::lround(sr / 3.0);  // an eighth at 90 bpm is 1/3 s
    const double step = static_cast<double>(stepSamples) / sr;
    std::vector<double> out(static_cast<size_t>(stepSamples * kSteps), 0.0);
    static const int melody[kSteps] = {
        // A
        76, 0, 79, 0, 81, 79, 76, 0, 74, 0, 76, 0, 72, 0, 69, 0,   //
        69, 0, 72, 74, 76, 0, 74, 72, 74, 0, 76, 74, 67, 0, 0, 0,  //
        // B
        69, 0, 72, 0, 77, 0, 76, 74, 74, 0, 71, 0, 74, 76, 79, 0,  //
        76, 0, 0, 79, 76, 74, 71, 0, 72, 0, 69, 0, 72, 0, 76, 0,   //
        // A varied
        76, 79, 81, 0, 84, 0, 81, 79, 76, 0, 72, 0, 76, 0, 69, 72,  //
        69, 0, 72, 74, 77, 0, 76, 74, 74, 76, 79, 0, 74, 0, 71, 0,  //
        // C
        74, 0, 77, 0, 81, 0, 77, 74, 79, 0, 74, 0, 71, 0, 74, 0,  //
        72, 0, 76, 79, 84, 0, 79, 76, 74, 0, 71, 0, 67, 0, 0, 0,  //
    };                                                            // 0 = rest
    static const int bassRoot[kBars] = {48, 45, 41, 43, 41, 43, 40, 45, 48, 45, 41, 43, 50, 43, 48, 43};
    static const bool minorBar[kBars] = {false, true, false, false, false, false, true,  true,
                                         false, true, false, false, true,  false, false, false};
    for (int s = 0; s < kSteps; ++s) {
        if (!melody[s]) continue;
        int gap = 1;
        while (gap < 4 && !melody[(s + gap) % kSteps]) ++gap;
        double hz = midiHz(melody[s]);
        addTone(out, sr, {s * step, gap * step, hz, hz, 0.22, 0.01, 0.45, 0.08, 0.3, 0.1}, true);
    }
    for (int bar = 0; bar < kBars; ++bar) {
        double barStart = bar * kStepsPerBar * step;
        const int root = bassRoot[bar], phrase = bar / 4;
        const bool quarters = phrase % 2 == 1;
        const int beats = quarters ? 4 : 2, length = kStepsPerBar / beats;
        for (int b = 0; b < beats; ++b) {
            int note = phrase == 2 && b == 1 ? root + 12 : root;
            double hz = midiHz(note);
            addTone(
                out, sr,
                {barStart + b * length * step, length * step, hz, hz, quarters ? 0.17 : 0.2, 0.02, 0.8, 0.1, 0.15, 0},
                true);
        }
        const int chord[2] = {root + 12 + (minorBar[bar] ? 3 : 4), root + 19};
        for (int note : chord) {
            double hz = midiHz(note);
            addTone(out, sr, {barStart, kStepsPerBar * step + 0.3, hz, hz, 0.05, 0.3, 0, 0.4, 0, 0}, true);
        }
    }
    return out;
}

Clip toClip(const std::vector<double>& wave, int sampleRate, bool loop) {
    Clip clip;
    clip.sampleRate = sampleRate;
    clip.loop = loop;
    clip.samples.reserve(wave.size());
    for (double v : wave) clip.samples.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)));
    return clip;
}

// The voice part of a clip name ("SYNTHESIS#7" -> "7"), or empty when the name has none.
bool splitVoice(const std::string& name, std::string& base, std::string& voice) {
    size_t hash = name.find('#');
    if (hash == std::string::npos) return false;
    base = name.substr(0, hash);
    voice = name.substr(hash + 1);
    return true;
}

// A merge tier written as one or two digits, 0..19; -1 for anything else.
int tierOf(const std::string& voice) {
    if (voice.empty() || voice.size() > 2 ||
        !std::all_of(voice.begin(), voice.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    if (voice.size() == 2 && voice[0] == '0') return -1;
    int t = std::stoi(voice);
    return t < kMergeVoices ? t : -1;
}

std::vector<double> voiced(const std::string& name, int sr, bool& known) {
    known = true;
    std::string base, voice;
    if (splitVoice(name, base, voice)) {
        if (base != "SYNTHESIS" && base != "OTHER") return known = false, std::vector<double>{};
        if (int t = tierOf(voice); t >= 0) return mergeVoice(t, sr);
        if (base == "OTHER" && voice == "coin") return coin(sr);
        if (base == "OTHER" && voice == "star") return starPoint(sr);
        known = false;
        return {};
    }
    if (name == "OTHER") return other(sr);
    if (name == "SYNTHESIS") return synthesis(sr);
    if (name == "TROPHY") return trophy(sr);
    if (name == "DEATH") return death(sr);
    if (name == "LINE") return lineRise(sr);
    if (name == "DANGER") return danger(sr);
    if (name == "POWERUP") return powerUp(sr);
    known = false;
    return {};
}

}  // namespace

std::string voiceClip(const std::string& sound, const std::string& voice) {
    return voice.empty() ? sound : sound + "#" + voice;
}

std::string soundOfClip(const std::string& clip) { return clip.substr(0, clip.find('#')); }

std::vector<std::string> synthClipNames() {
    std::vector<std::string> names = {"OTHER", "SYNTHESIS", "TROPHY", "DEATH", "LINE", "DANGER", "POWERUP"};
    for (const char* base : {"SYNTHESIS", "OTHER"})
        for (int t = 0; t < kMergeVoices; ++t) names.push_back(voiceClip(base, std::to_string(t)));
    names.push_back("OTHER#coin");
    names.push_back("OTHER#star");
    names.push_back("music");
    return names;
}

Clip synthesizeClip(const std::string& name, int sampleRate) {
    Clip empty;
    empty.sampleRate = sampleRate;
    if (sampleRate < 8000 || sampleRate > 192000) return empty;
    if (name == "music") return toClip(music(sampleRate), sampleRate, true);
    bool known = false;
    std::vector<double> wave = voiced(name, sampleRate, known);
    return known ? toClip(wave, sampleRate, false) : empty;
}

}  // namespace tu

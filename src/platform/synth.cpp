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

double envelope(const Tone& t, double at) {
    double e = 1;
    if (at < t.attack) {
        double s = std::sin(0.5 * kPi * at / t.attack);
        e = s * s;
    }
    if (t.decay > 0) e *= std::exp(-std::max(0.0, at - t.attack) / t.decay);
    double releaseFrom = t.length - t.release;
    if (t.release > 0 && at > releaseFrom) {
        double c = std::cos(0.5 * kPi * std::min(1.0, (at - releaseFrom) / t.release));
        e *= c * c;
    }
    return e;
}

// Adds `t` into `out`. With `wrap`, samples past the end continue at the start (for loops); without, they
// are dropped (recipes keep their tones inside the clip).
void addTone(std::vector<double>& out, int sampleRate, const Tone& t, bool wrap) {
    if (out.empty()) return;
    const long total = static_cast<long>(out.size());
    const long first = std::lround(t.start * sampleRate);
    const long count = std::lround(t.length * sampleRate);
    if (count <= 0 || !(t.freqFrom > 0) || !(t.freqTo > 0)) return;
    // The glide multiplies the phase step by the same factor every sample.
    const double glide = std::pow(t.freqTo / t.freqFrom, 1.0 / static_cast<double>(count));
    const double norm = t.amp / (1 + t.h2 + t.h3);
    double phase = 0, phaseStep = 2 * kPi * t.freqFrom / sampleRate;
    for (long n = 0; n < count; ++n) {
        long at = first + n;
        if (wrap) at %= total;
        if (at >= 0 && at < total) {
            double wave = std::sin(phase);
            if (t.h2 != 0) wave += t.h2 * std::sin(2 * phase);
            if (t.h3 != 0) wave += t.h3 * std::sin(3 * phase);
            out[static_cast<size_t>(at)] += norm * envelope(t, static_cast<double>(n) / sampleRate) * wave;
        }
        phase += phaseStep;
        if (phase >= 2 * kPi) phase -= 2 * kPi;
        phaseStep *= glide;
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
        addTone(out, sr, {0.11 * i, 0.16, midiHz(steps[i]), midiHz(steps[i]), 0.3, 0.008, 0.25, 0.05, 0.3, 0.1},
                false);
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

// The tune: four bars at 90 beats per minute on an eighth-note grid. A plucked C-major-pentatonic melody
// over a bass on beats one and three and a quiet sustained chord per bar (C, Am, F, G). The loop length is a
// whole number of grid steps, each a whole number of samples, so the loop point falls on the grid at every
// sample rate.
std::vector<double> music(int sr) {
    constexpr int kSteps = 32, kStepsPerBar = 8;
    const long stepSamples = std::lround(sr / 3.0);  // an eighth at 90 bpm is 1/3 s
    const double step = static_cast<double>(stepSamples) / sr;
    std::vector<double> out(static_cast<size_t>(stepSamples * kSteps), 0.0);
    static const int melody[kSteps] = {76, 0, 79, 0, 81, 79, 76, 0,   // 0 = rest
                                       74, 0, 76, 0, 72, 0, 69, 0,
                                       69, 0, 72, 74, 76, 0, 74, 72,
                                       74, 0, 76, 74, 67, 0, 0, 0};
    static const int bassRoot[4] = {48, 45, 41, 43};
    static const bool minorBar[4] = {false, true, false, false};
    for (int s = 0; s < kSteps; ++s) {
        if (!melody[s]) continue;
        int gap = 1;
        while (gap < 4 && !melody[(s + gap) % kSteps]) ++gap;
        double hz = midiHz(melody[s]);
        addTone(out, sr, {s * step, gap * step, hz, hz, 0.22, 0.01, 0.45, 0.08, 0.3, 0.1}, true);
    }
    for (int bar = 0; bar < 4; ++bar) {
        double barStart = bar * kStepsPerBar * step;
        double root = midiHz(bassRoot[bar]);
        for (int half = 0; half < 2; ++half)
            addTone(out, sr, {barStart + half * 4 * step, 4 * step, root, root, 0.2, 0.02, 0.8, 0.1, 0.15, 0},
                    true);
        const int chord[2] = {bassRoot[bar] + 12 + (minorBar[bar] ? 3 : 4), bassRoot[bar] + 19};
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
    for (double v : wave)
        clip.samples.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)));
    return clip;
}

}  // namespace

std::vector<std::string> synthClipNames() { return {"OTHER", "SYNTHESIS", "TROPHY", "DEATH", "music"}; }

Clip synthesizeClip(const std::string& name, int sampleRate) {
    Clip empty;
    empty.sampleRate = sampleRate;
    if (sampleRate < 8000 || sampleRate > 192000) return empty;
    if (name == "OTHER") return toClip(other(sampleRate), sampleRate, false);
    if (name == "SYNTHESIS") return toClip(synthesis(sampleRate), sampleRate, false);
    if (name == "TROPHY") return toClip(trophy(sampleRate), sampleRate, false);
    if (name == "DEATH") return toClip(death(sampleRate), sampleRate, false);
    if (name == "music") return toClip(music(sampleRate), sampleRate, true);
    return empty;
}

}  // namespace tu

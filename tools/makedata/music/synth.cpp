// synth.cpp: every instrument of the disk, made from oscillators, noise and filters.
// Pitched sounds are built on a period of whole samples so that their loops join
// without a seam. Most of them move: a bright onset whose filter closes over the first
// cycles (baked into the sample), then a loop of many cycles in which the pulse width
// swings, detuned copies beat or the brightness breathes; every oscillator makes a whole
// number of turns over the loop.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "tools/makedata/music/song.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double MiddleC = 261.6255653005986;  // Hz of MIDI 60
constexpr int Period = 256;                     // samples per cycle of the pitched sounds
// The sustained sounds (pads, strings, keys, organ) hold a loop of 576 cycles: 2.2 s at
// middle C, so that their movement does not repeat faster than a slow breath. Their
// cycles are half as long as the others' (their highest harmonics lie far below 64),
// which keeps the long loops no larger than the short ones were.
constexpr int SustainPeriod = 128;
constexpr int SustainCycles = 576;

// Deterministic noise in -1..1 (a linear congruential generator).
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>(state) / 2147483648.0;
    }
};

std::vector<int16_t> ToPcm(const std::vector<double>& wave)
{
    double peak = 1e-9;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> pcm(wave.size());
    for (size_t i = 0; i < wave.size(); i++)
        pcm[i] = static_cast<int16_t>(std::lround(wave[i] / peak * 30000.0));
    return pcm;
}

// Harmonic k's amplitude (k from 1) of a basic waveform.
double Harmonic(const std::string& wave, int k)
{
    if (wave == "saw") return 1.0 / k;
    if (wave == "square") return k % 2 ? 1.0 / k : 0.0;
    if (wave == "pulse") return std::sin(Pi * k * 0.25) / k;
    if (wave == "narrow") return std::sin(Pi * k * 0.125) / k;
    if (wave == "triangle") return k % 2 ? ((k / 2) % 2 ? -1.0 : 1.0) / (double(k) * k) : 0.0;
    if (wave == "sine") return k == 1 ? 1.0 : 0.0;
    throw std::runtime_error("unknown wave " + wave);
}

// Gentle two-pole low-pass response at harmonic k for a cut-off at harmonic kc.
double LowPass(double k, double kc)
{
    double r = k / kc;
    return 1.0 / std::sqrt(1.0 + r * r * r * r);
}

// One cycle of `size` samples from harmonic amplitudes (index 0 unused).
std::vector<double> Cycle(int size, const std::vector<double>& amps)
{
    std::vector<double> sine(size);
    for (int i = 0; i < size; i++) sine[i] = std::sin(2.0 * Pi * i / size);
    std::vector<double> out(size, 0.0);
    for (size_t k = 1; k < amps.size() && int(k) < size / 2; k++) {
        if (amps[k] == 0.0) continue;
        for (int i = 0; i < size; i++) out[i] += amps[k] * sine[(k * i) % size];
    }
    return out;
}

std::vector<double> Spectrum(const std::string& wave, int harmonics, double cutoff)
{
    std::vector<double> amps(harmonics + 1, 0.0);
    for (int k = 1; k <= harmonics; k++) amps[k] = Harmonic(wave, k) * LowPass(k, cutoff);
    return amps;
}

// One oscillator of a moving tone: it runs at `ratio` times the base pitch plus `extra`
// turns over the loop (a detuning that beats once in the loop per extra turn).
struct Partner {
    int ratio;
    int extra;
    double level;
};

// A tone that moves (see the top of the file): `attack` cycles in which the cut-off
// falls from `cutStart` to `cutEnd` (harmonics) by e every `sweep` cycles, then a loop of
// `loop` cycles. For square and pulse waves the width swings by `pwm` (as the difference
// of two saws), `breathe` opens the filter toward cutStart and back over the loop, and
// `am` swings the level (turns over the loop in the *Turns fields).
struct Motion {
    std::string wave = "saw";
    std::vector<double> amps;  // harmonics of a wave of its own, instead of `wave`
    double cutStart = 20, cutEnd = 10, sweep = 10;
    int attack = 48, loop = 128;
    double pwm = 0;
    int pwmTurns = 1;
    double breathe = 0;
    int breatheTurns = 1;
    double am = 0;
    int amTurns = 3;
    double sub = 0;  // a sine at the fundamental, added
    std::vector<Partner> partners = {{1, 0, 1.0}};
    int period = Period;  // samples a cycle
};

std::vector<double> MovingTone(const Motion& m)
{
    const int size = 4096;
    bool pulse = m.amps.empty() && (m.wave == "square" || m.wave == "pulse" || m.wave == "narrow");
    double width = m.wave == "pulse" ? 0.25 : m.wave == "narrow" ? 0.125 : 0.5;
    auto table = [&](double cut) {
        if (!m.amps.empty()) {
            std::vector<double> amps = m.amps;
            for (size_t k = 1; k < amps.size(); k++) amps[k] *= LowPass(double(k), cut);
            return Cycle(size, amps);
        }
        return Cycle(size, Spectrum(pulse ? "saw" : m.wave, 100, cut));
    };
    std::vector<double> held = table(m.cutEnd), bright = table(m.cutStart);
    std::vector<double> sine(size);
    for (int i = 0; i < size; i++) sine[size_t(i)] = std::sin(2 * Pi * i / size);
    auto read = [&](const std::vector<double>& t, double phase) {
        double pos = (phase - std::floor(phase)) * size;
        int i0 = int(pos) % size;
        int i1 = (i0 + 1) % size;
        double frac = pos - std::floor(pos);
        return t[size_t(i0)] + (t[size_t(i1)] - t[size_t(i0)]) * frac;
    };
    const int total = m.period * (m.attack + m.loop);
    const double loopLength = double(m.period) * m.loop;
    std::vector<double> out(size_t(total), 0.0);
    for (int t = 0; t < total; t++) {
        double cycle = double(t) / m.period;
        double onset = 0;
        if (cycle < m.attack) {
            double rest = 1.0 - cycle / m.attack;  // to 0 at the loop, so the loop is all held tone
            onset = std::exp(-cycle / m.sweep) * rest * rest;
        }
        double swing = 2 * Pi * t / loopLength;
        double open = m.breathe * (0.5 - 0.5 * std::cos(m.breatheTurns * swing));
        double w = std::min(1.0, onset + open * (1 - onset));
        double d = width + m.pwm * std::sin(m.pwmTurns * swing);
        double value = 0;
        for (size_t j = 0; j < m.partners.size(); j++) {
            const Partner& p = m.partners[j];
            // Each partner starts at its own phase so the copies do not line up.
            double phase = cycle * (double(p.ratio) * m.loop + p.extra) / m.loop + double(j) * 0.37;
            auto osc = [&](const std::vector<double>& tab) {
                return pulse ? read(tab, phase) - read(tab, phase + d) : read(tab, phase);
            };
            value += p.level * ((1 - w) * osc(held) + w * osc(bright));
        }
        value += m.sub * read(sine, cycle);
        value *= 1.0 + m.am * std::sin(m.amTurns * swing);
        out[size_t(t)] = value;
    }
    return out;
}

void SetEnvelope(Instrument& ins, const SynthSettings& s, double a, double d, double sus, double r)
{
    int attack = int(s.Get("a", a));
    int decay = int(s.Get("d", d));
    int level = int(s.Get("s", sus));
    int release = std::max(1, int(s.Get("r", r)));
    ins.envelope.clear();
    ins.envelope.push_back({0, attack > 0 ? 0 : 64});
    int tick = std::max(attack, 1);
    ins.envelope.push_back({tick, 64});
    if (decay > 0) {
        tick += decay;
        ins.envelope.push_back({tick, level});
    }
    ins.sustainNode = int(ins.envelope.size()) - 1;
    ins.envelope.push_back({tick + release, 0});
    ins.fadeout = 24;
}

void SetVibrato(Instrument& ins, const SynthSettings& s, double depth)
{
    ins.vibratoDepth = int(s.Get("vib", depth));
    ins.vibratoSpeed = int(s.Get("vibspeed", 10));
    ins.vibratoSweep = int(s.Get("vibsweep", 40));
}

Instrument Pitched(const std::string& name, std::vector<double> wave, int loopStart, double periodSamples)
{
    Instrument ins;
    ins.name = name;
    ins.pcm = ToPcm(wave);
    ins.loopStart = loopStart;
    ins.loopEnd = loopStart >= 0 ? int(wave.size()) : 0;
    if (loopStart < 0) ins.loopStart = 0;
    ins.c5rate = periodSamples * MiddleC;
    return ins;
}

// Fades the last tail samples of w to silence, so the sample never ends in a click.
void FadeTail(std::vector<double>& w, int tail)
{
    const int n = int(w.size());
    for (int i = 0; i < tail; i++) w[n - 1 - i] *= double(i) / tail;
}

// A sample played once (drums, bells): the last tail samples faded out, c5rate its rate at C-5.
Instrument OneShot(const std::string& name, std::vector<double> w, int tail, double c5rate)
{
    FadeTail(w, tail);
    Instrument ins;
    ins.name = name;
    ins.pcm = ToPcm(w);
    ins.c5rate = c5rate;
    return ins;
}

Instrument Kick(const SynthSettings& s)
{
    const double rate = 44100;
    double decay = s.Get("decay", 0.28);
    double low = s.Get("tone", 48), high = s.Get("punch", 170);
    int n = int(rate * (decay * 2.2));
    std::vector<double> w(n);
    double phase = 0;
    Noise noise(11);
    for (int i = 0; i < n; i++) {
        double t = i / rate;
        double f = low + (high - low) * std::exp(-t / 0.03);
        phase += 2 * Pi * f / rate;
        double body = std::sin(phase) * std::exp(-t / decay);
        double click = noise.Next() * std::exp(-t / 0.002) * 0.3;
        w[i] = std::tanh(1.6 * (body + click));
    }
    return OneShot("kick", std::move(w), 400, rate);
}

// Noise through a two-pole state-variable filter: band-pass around `centre` Hz.
struct Svf {
    double low = 0, band = 0, f, q;
    Svf(double centre, double rate, double damping) : f(2 * std::sin(Pi * centre / rate)), q(damping) {}
    // One sample in; the band-pass output, the high-pass one in *high.
    double Step(double in, double* high = nullptr)
    {
        low += f * band;
        double h = in - low - q * band;
        band += f * h;
        if (high) *high = h;
        return band;
    }
    double High(double in)
    {
        double h;
        Step(in, &h);
        return h;
    }
};

Instrument Snare(const SynthSettings& s)
{
    const double rate = 44100;
    double decay = s.Get("decay", 0.13);
    double tone = s.Get("tone", 190);
    int n = int(rate * decay * 3.2);
    std::vector<double> w(n);
    Noise noise(23);
    Svf band(s.Get("snap", 3500), rate, 0.9);
    double phase = 0;
    for (int i = 0; i < n; i++) {
        double t = i / rate;
        phase += 2 * Pi * tone * (1 + 0.5 * std::exp(-t / 0.01)) / rate;
        double body = std::sin(phase) * std::exp(-t / 0.045) * 0.8;
        double hiss = band.Step(noise.Next()) * std::exp(-t / decay) * 1.4;
        w[i] = std::tanh(body + hiss);
    }
    return OneShot("snare", std::move(w), 300, rate);
}

Instrument Clap(const SynthSettings& s)
{
    const double rate = 44100;
    double decay = s.Get("decay", 0.12);
    int n = int(rate * decay * 3.5);
    std::vector<double> w(n);
    Noise noise(37);
    Svf band(1300, rate, 0.6);
    for (int i = 0; i < n; i++) {
        double t = i / rate;
        double env = std::exp(-t / decay);
        for (double start : {0.0, 0.011, 0.022})
            if (t >= start && t < start + 0.011) env = std::max(env, std::exp(-(t - start) / 0.004));
        w[i] = band.Step(noise.Next()) * env;
    }
    return OneShot("clap", std::move(w), 300, rate);
}

// One-pole low-pass at `cut` Hz, to darken noise.
struct Smooth {
    double a, y = 0;
    Smooth(double cut, double rate) : a(1.0 - std::exp(-2 * Pi * cut / rate)) {}
    double Step(double in) { return y += a * (in - y); }
};

// Hats and cymbals: six detuned square waves (a metallic cluster) plus noise,
// high-passed, and darkened by a low-pass when dark= gives its cut-off in Hz. A ride
// adds the ping of its bell.
Instrument Metal(const std::string& name, double decay, uint32_t seed, const SynthSettings& s, double ping = 0)
{
    const double rate = 44100;
    decay = s.Get("decay", decay);
    int n = int(rate * decay * 3.2);
    std::vector<double> w(static_cast<size_t>(n));
    Noise noise(seed);
    double cut = s.Get("cut", 7000);
    Svf high(cut, rate, 0.7);
    Svf high2(cut * 1.1, rate, 0.8);
    double darkCut = s.Get("dark", 0);
    Smooth dark1(darkCut > 0 ? darkCut : 20000, rate), dark2(darkCut > 0 ? darkCut : 20000, rate);
    double spread = s.Get("spread", 1.0);
    const double freqs[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double phases[6] = {0, 0, 0, 0, 0, 0};
    ping = s.Get("ping", ping);
    for (int i = 0; i < n; i++) {
        double t = i / rate;
        double metal = 0;
        for (int j = 0; j < 6; j++) {
            phases[j] += freqs[j] * spread * 2.0 / rate;
            metal += std::fmod(phases[j], 2.0) < 1.0 ? 1.0 : -1.0;
        }
        double src = metal * s.Get("metal", 0.12) + noise.Next() * 0.8;
        double v = high2.High(high.High(src)) * std::exp(-t / decay);
        if (darkCut > 0) v = dark2.Step(dark1.Step(v)) * 1.6;
        if (ping > 0)
            v += ping * (std::sin(2 * Pi * 2380 * t) + 0.6 * std::sin(2 * Pi * 3570 * t)) * std::exp(-t / (decay * 0.8));
        w[size_t(i)] = v;
    }
    return OneShot(name, std::move(w), n / 4, rate);
}

// Tom: a sine that drops into its pitch, with a little noise on the stroke. Sampled so
// that it sounds its `tone` at MIDI 60 scaled to the note played: a tom voice plays notes.
Instrument Tom(const SynthSettings& s)
{
    const double rate = 44100;
    double tone = s.Get("tone", 130), decay = s.Get("decay", 0.3);
    int n = int(rate * decay * 3);
    std::vector<double> w(static_cast<size_t>(n));
    Noise noise(43);
    Svf band(tone * 8, rate, 1.2);
    double phase = 0;
    for (int i = 0; i < n; i++) {
        double t = i / rate;
        phase += 2 * Pi * tone * (1 + 0.6 * std::exp(-t / 0.025)) / rate;
        double body = std::sin(phase) * std::exp(-t / decay);
        double stick = band.Step(noise.Next()) * std::exp(-t / 0.012) * 0.5;
        w[size_t(i)] = std::tanh(1.3 * (body + stick));
    }
    return OneShot("tom", std::move(w), n / 5, rate * MiddleC / tone);
}

// Rim shot and side stick: a click and a short woody ring.
Instrument Rim(const SynthSettings& s)
{
    const double rate = 44100;
    double tone = s.Get("tone", 820), decay = s.Get("decay", 0.03);
    int n = int(rate * decay * 6);
    std::vector<double> w(static_cast<size_t>(n));
    Noise noise(47);
    Svf band(3200, rate, 0.8);
    for (int i = 0; i < n; i++) {
        double t = i / rate;
        double ring = std::sin(2 * Pi * tone * t) * std::exp(-t / decay) + 0.5 * std::sin(2 * Pi * tone * 2.7 * t) * std::exp(-t / (decay * 0.5));
        double click = band.Step(noise.Next()) * std::exp(-t / 0.003);
        w[size_t(i)] = ring * 0.8 + click;
    }
    return OneShot("rim", std::move(w), n / 4, rate);
}

// Shaker and brush: noise with a soft attack; the brush low-passed into a swish.
Instrument Shaker(const std::string& name, const SynthSettings& s, bool brush)
{
    const double rate = 44100;
    double attack = s.Get("attack", brush ? 0.025 : 0.008), decay = s.Get("decay", brush ? 0.09 : 0.045);
    int n = int(rate * (attack + decay * 4));
    std::vector<double> w(static_cast<size_t>(n));
    Noise noise(brush ? 53 : 59);
    Svf high(s.Get("cut", brush ? 2500 : 6000), rate, 0.9);
    Smooth dark(s.Get("dark", brush ? 7000 : 16000), rate);
    for (int i = 0; i < n; i++) {
        double t = i / rate;
        double env = t < attack ? t / attack : std::exp(-(t - attack) / decay);
        w[size_t(i)] = dark.Step(high.High(noise.Next())) * env;
    }
    return OneShot(name, std::move(w), n / 4, rate);
}

// Detuned partners for a chorus of `count` oscillators (1 = none) beating at
// `extra` turns over the loop, the spread ones a little softer.
std::vector<Partner> Chorus(int count, int extra, double level)
{
    std::vector<Partner> out = {{1, 0, 1.0}};
    for (int k = 1; k < count; k++) {
        int step = (k + 1) / 2 * extra;
        out.push_back({1, k % 2 ? step : -step, level * (k <= 2 ? 1.0 : 0.7)});
    }
    return out;
}

// Bass: a bright pluck whose filter closes over the first cycles, then a loop of 64
// cycles in which the pulse width swings (square) or a detuned copy beats (saw).
Instrument Bass(const std::string& name, const SynthSettings& s)
{
    Motion m;
    m.wave = s.Text("wave", "saw");
    m.cutStart = s.Get("bright", 18);
    m.cutEnd = s.Get("cut", 5);
    m.sweep = s.Get("sweep", 8);
    m.attack = 48;
    m.loop = 64;
    m.sub = s.Get("subamount", 0.4);
    bool pulse = m.wave == "square" || m.wave == "pulse";
    m.pwm = s.Get("pwm", pulse ? 0.12 : 0.0);
    m.partners = Chorus(pulse ? 1 : 2, 1, s.Get("detune", 0.3));
    Instrument ins = Pitched(name, MovingTone(m), Period * m.attack, Period);
    SetEnvelope(ins, s, 0, 24, 44, 3);
    return ins;
}

Instrument Sub(const std::string& name, const SynthSettings& s)
{
    std::vector<double> amps = {0, 1.0, s.Get("warm", 0.2), 0.06};
    Instrument ins = Pitched(name, Cycle(Period, amps), 0, Period);
    SetEnvelope(ins, s, 1, 0, 64, 3);
    return ins;
}

// Pads and strings: seven detuned saws (two an octave up, the "air") over the sustained
// loop, beating slowly against each other (5 and 10 cents apart), whose filter breathes
// open and shut once in the loop and whose level swells a little twice.
Instrument Pad(const std::string& name, const SynthSettings& s, bool strings)
{
    Motion m;
    m.wave = s.Text("wave", "saw");
    m.cutEnd = s.Get("bright", strings ? 14 : 7);
    m.cutStart = m.cutEnd * s.Get("open", 1.8);
    m.attack = 0;
    m.loop = SustainCycles;
    m.period = SustainPeriod;
    m.breathe = s.Get("breathe", 0.6);
    m.breatheTurns = 1;
    m.am = 0.06;
    m.amTurns = 2;
    double air = s.Get("air", 0.25);
    m.partners = {{1, 0, 1.0}, {1, -2, 0.8}, {1, 2, 0.8}, {1, -5, 0.45}, {1, 5, 0.45}, {2, 0, air}, {2, 3, air * 0.8}};
    Instrument ins = Pitched(name, MovingTone(m), 0, SustainPeriod);
    if (strings)
        SetEnvelope(ins, s, 24, 0, 64, 28);
    else
        SetEnvelope(ins, s, 40, 30, 54, 45);
    SetVibrato(ins, s, strings ? 6 : 0);
    return ins;
}

// Lead: a brighter onset that closes into a loop of 128 cycles with a swinging pulse
// width (square, pulse) or detuned copies (voices=N, chorus=level).
Instrument Lead(const std::string& name, const SynthSettings& s)
{
    Motion m;
    m.wave = s.Text("wave", "square");
    m.cutEnd = s.Get("bright", 20);
    m.cutStart = m.cutEnd * s.Get("attackbright", 2.2);
    m.sweep = s.Get("sweep", 10);
    m.attack = 48;
    m.loop = 128;
    bool pulse = m.wave == "square" || m.wave == "pulse" || m.wave == "narrow";
    m.pwm = s.Get("pwm", pulse ? 0.15 : 0.0);
    m.pwmTurns = 1;
    double chorus = s.Get("chorus", 0.0);
    m.partners = Chorus(chorus > 0 ? int(s.Get("voices", 2)) : 1, 1, chorus);
    Instrument ins = Pitched(name, MovingTone(m), Period * m.attack, Period);
    SetEnvelope(ins, s, 1, 20, 50, 6);
    SetVibrato(ins, s, 8);
    return ins;
}

// Organ: drawbar harmonics with a rotating speaker's beating and swell on the loop.
Instrument Organ(const std::string& name, const SynthSettings& s)
{
    Motion m;
    m.amps.assign(17, 0.0);
    m.amps[1] = 1.0;
    m.amps[2] = s.Get("second", 0.7);
    m.amps[3] = 0.5;
    m.amps[4] = s.Get("fourth", 0.4);
    m.amps[6] = 0.2;
    m.amps[8] = s.Get("eighth", 0.25);
    m.amps[16] = 0.08;
    m.cutStart = m.cutEnd = 40;
    m.attack = 0;
    m.loop = SustainCycles;
    m.period = SustainPeriod;
    // The rotor at about 6 Hz at middle C, and a softer copy that beats once a loop.
    m.am = s.Get("leslie", 0.12);
    m.amTurns = 13;
    m.partners = {{1, 0, 1.0}, {1, 13, s.Get("leslie", 0.12) * 2.5}, {1, -1, 0.15}};
    Instrument ins = Pitched(name, MovingTone(m), 0, SustainPeriod);
    SetEnvelope(ins, s, 1, 0, 64, 4);
    SetVibrato(ins, s, 4);
    return ins;
}

// Plucked string: a delay line of 255 samples averaged with its neighbour, so the
// period is 255.5 samples.
Instrument Pluck(const std::string& name, const SynthSettings& s)
{
    const int delay = 255;
    double seconds = s.Get("length", 1.3);
    double damping = s.Get("damp", 0.997);
    int n = int(seconds * 255.5 * MiddleC);
    std::vector<double> w(n, 0.0);
    Noise noise(51);
    double smooth = s.Get("soft", 0.5), last = 0;
    double mean = 0;
    for (int i = 0; i <= delay; i++) {
        last = last * smooth + noise.Next() * (1 - smooth);
        w[i] = last;
        mean += last / (delay + 1);
    }
    // The averaging loop keeps any offset of the burst for the whole note.
    for (int i = 0; i <= delay; i++) w[i] -= mean;
    for (int i = delay + 1; i < n; i++) w[i] = 0.5 * (w[i - delay] + w[i - delay - 1]) * damping;
    FadeTail(w, n / 5);
    Instrument ins = Pitched(name, w, -1, 255.5);
    SetEnvelope(ins, s, 0, 0, 64, 8);
    return ins;
}

// Electric piano: phase modulation whose index falls from bright to mellow over the
// first cycles; then the sustained loop, in which the index breathes a little around
// its mellow value and a second tine, a few cents sharp, beats slowly against the first.
Instrument Keys(const std::string& name, const SynthSettings& s)
{
    const int attack = 96, loop = SustainCycles, P = SustainPeriod;
    double start = s.Get("bright", 2.2), end = s.Get("mellow", 0.35);
    std::vector<double> w(size_t(P) * (attack + loop));
    for (int c = 0; c < attack + loop; c++) {
        double index = end + (start - end) * std::exp(-c / 14.0);
        double tine = 0.35 * std::exp(-c / 3.0);
        double beat = 0;
        if (c >= attack) {
            // From the loop's start on, every term turns a whole number of times per loop.
            index = end * (1.0 + 0.15 * std::sin(2 * Pi * (c - attack) / loop));
            tine = 0;
            beat = 0.12;
        } else {
            // The attack flows into the loop: nothing of its decay is left at its end.
            double rest = 1.0 - double(c) / attack;
            index = end + (index - end) * rest;
        }
        for (int i = 0; i < P; i++) {
            double th = 2 * Pi * i / P;
            double beatPhase = 2 * Pi * (double(c - attack) * P + i) * (loop + 1.0) / (double(loop) * P);
            w[size_t(c * P + i)] = std::sin(th + index * std::sin(th)) + tine * std::sin(7 * th) +
                                   beat * std::sin(beatPhase);
        }
    }
    Instrument ins = Pitched(name, w, P * attack, P);
    SetEnvelope(ins, s, 0, 90, 22, 10);
    return ins;
}

// Bell: inharmonic partials that die away at their own rates; played as a one-shot.
Instrument Bell(const std::string& name, const SynthSettings& s)
{
    const double rate = 44100, base = 2 * MiddleC;  // sounds MIDI 72 at 44.1 kHz
    double seconds = s.Get("length", 2.4);
    int n = int(rate * seconds);
    const double ratio[5] = {1.0, 2.0, 2.76, 4.07, 5.4};
    const double level[5] = {1.0, 0.5, 0.35, 0.2, 0.12};
    const double life[5] = {1.0, 0.6, 0.35, 0.2, 0.12};
    std::vector<double> w(n, 0.0);
    for (int i = 0; i < n; i++) {
        double t = i / rate;
        for (int j = 0; j < 5; j++)
            w[i] += level[j] * std::sin(2 * Pi * base * ratio[j] * t) * std::exp(-t / (life[j] * seconds * 0.4));
    }
    Instrument ins = OneShot(name, std::move(w), 2000, rate / 2);
    SetEnvelope(ins, s, 0, 0, 64, 20);
    return ins;
}

}  // namespace

double SynthSettings::Get(const std::string& key, double fallback) const
{
    for (const auto& [k, v] : values)
        if (k == key) return std::strtod(v.c_str(), nullptr);
    return fallback;
}

std::string SynthSettings::Text(const std::string& key, const std::string& fallback) const
{
    for (const auto& [k, v] : values)
        if (k == key) return v;
    return fallback;
}

Instrument SynthInstrument(const std::string& name, const std::string& kind, const SynthSettings& s)
{
    Instrument ins;
    if (kind == "kick") ins = Kick(s);
    else if (kind == "snare") ins = Snare(s);
    else if (kind == "clap") ins = Clap(s);
    else if (kind == "hat") ins = Metal("hat", 0.035, 61, s);
    else if (kind == "openhat") ins = Metal("openhat", 0.22, 67, s);
    else if (kind == "crash") ins = Metal("crash", 0.9, 71, s);
    else if (kind == "ride") ins = Metal("ride", 0.55, 73, s, 0.08);
    else if (kind == "tom") ins = Tom(s);
    else if (kind == "rim") ins = Rim(s);
    else if (kind == "shaker") ins = Shaker("shaker", s, false);
    else if (kind == "brush") ins = Shaker("brush", s, true);
    else if (kind == "bass") ins = Bass(name, s);
    else if (kind == "sub") ins = Sub(name, s);
    else if (kind == "pad") ins = Pad(name, s, false);
    else if (kind == "strings") ins = Pad(name, s, true);
    else if (kind == "lead") ins = Lead(name, s);
    else if (kind == "organ") ins = Organ(name, s);
    else if (kind == "pluck") ins = Pluck(name, s);
    else if (kind == "keys") ins = Keys(name, s);
    else if (kind == "bell") ins = Bell(name, s);
    else throw std::runtime_error("unknown instrument kind " + kind);
    ins.name = name;
    ins.kind = kind;
    ins.drum = ins.envelope.empty();
    ins.volume = 64;
    return ins;
}

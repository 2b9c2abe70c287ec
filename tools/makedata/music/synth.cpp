// synth.cpp: every instrument of the disk, made from oscillators, noise and filters.
// Pitched sounds are built on a period of whole samples so that their loops join
// without a seam: single-cycle loops for steady tones, and loops of many cycles in
// which each detuned oscillator runs a whole number of turns, for chorused sounds.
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

// A loop of `cycles` base cycles in which oscillator j makes turns[j] whole turns,
// reading a fine wavetable with linear interpolation.
std::vector<double> Ensemble(const std::vector<double>& table, int cycles,
                             const std::vector<int>& turns, const std::vector<double>& levels)
{
    int length = Period * cycles;
    int size = int(table.size());
    std::vector<double> out(length, 0.0);
    for (size_t j = 0; j < turns.size(); j++) {
        // Each oscillator starts at its own phase so the voices do not line up.
        double offset = (j * 0.37);
        for (int t = 0; t < length; t++) {
            double pos = (double(t) * turns[j] / length + offset) * size;
            double whole = std::floor(pos);
            double frac = pos - whole;
            int i0 = int(int64_t(whole) % size);
            int i1 = (i0 + 1) % size;
            out[t] += levels[j] * (table[i0] + (table[i1] - table[i0]) * frac);
        }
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

// Hats and cymbals: six detuned square waves (a metallic cluster) plus noise, high-passed.
Instrument Metal(const std::string& name, double decay, uint32_t seed, const SynthSettings& s)
{
    const double rate = 44100;
    decay = s.Get("decay", decay);
    int n = int(rate * decay * 4);
    std::vector<double> w(n);
    Noise noise(seed);
    Svf high(s.Get("cut", 7000), rate, 0.7);
    Svf high2(s.Get("cut", 7000) * 1.1, rate, 0.8);
    const double freqs[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double phases[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < n; i++) {
        double t = i / rate;
        double metal = 0;
        for (int j = 0; j < 6; j++) {
            phases[j] += freqs[j] * 2.0 / rate;
            metal += std::fmod(phases[j], 2.0) < 1.0 ? 1.0 : -1.0;
        }
        double src = metal * 0.12 + noise.Next() * 0.8;
        w[i] = high2.High(high.High(src)) * std::exp(-t / decay);
    }
    return OneShot(name, std::move(w), 300, rate);
}

Instrument Bass(const std::string& name, const SynthSettings& s)
{
    std::string wave = s.Text("wave", "saw");
    double startCut = s.Get("bright", 18), endCut = s.Get("cut", 5);
    double sweep = s.Get("sweep", 8);  // cycles for the cut-off to fall by e
    int attackCycles = 48;
    std::vector<double> w;
    for (int c = 0; c <= attackCycles; c++) {
        double cut = c == attackCycles ? endCut : endCut + (startCut - endCut) * std::exp(-c / sweep);
        std::vector<double> amps = Spectrum(wave, 100, cut);
        amps[1] += s.Get("subamount", 0.4);
        std::vector<double> cycle = Cycle(Period, amps);
        w.insert(w.end(), cycle.begin(), cycle.end());
    }
    // The last cycle, at the final cut-off, is the loop.
    Instrument ins = Pitched(name, w, Period * attackCycles, Period);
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

Instrument Pad(const std::string& name, const SynthSettings& s, bool strings)
{
    std::string wave = s.Text("wave", "saw");
    std::vector<double> table = Cycle(4096, Spectrum(wave, 64, s.Get("bright", strings ? 14 : 7)));
    double air = s.Get("air", 0.25);
    std::vector<double> w = Ensemble(table, 256, {256, 255, 257, 254, 258, 512, 513},
                                     {1.0, 0.8, 0.8, 0.45, 0.45, air, air * 0.8});
    Instrument ins = Pitched(name, w, 0, Period);
    if (strings)
        SetEnvelope(ins, s, 24, 0, 64, 28);
    else
        SetEnvelope(ins, s, 40, 30, 54, 45);
    SetVibrato(ins, s, strings ? 6 : 0);
    return ins;
}

Instrument Lead(const std::string& name, const SynthSettings& s)
{
    std::string wave = s.Text("wave", "square");
    std::vector<double> amps = Spectrum(wave, 60, s.Get("bright", 20));
    double chorus = s.Get("chorus", 0.0);
    Instrument ins;
    if (chorus > 0) {
        std::vector<double> table = Cycle(4096, amps);
        ins = Pitched(name, Ensemble(table, 128, {128, 129}, {1.0, chorus}), 0, Period);
    } else {
        ins = Pitched(name, Cycle(Period, amps), 0, Period);
    }
    SetEnvelope(ins, s, 1, 20, 50, 6);
    SetVibrato(ins, s, 8);
    return ins;
}

Instrument Organ(const std::string& name, const SynthSettings& s)
{
    std::vector<double> amps(17, 0.0);
    amps[1] = 1.0;
    amps[2] = s.Get("second", 0.7);
    amps[3] = 0.5;
    amps[4] = s.Get("fourth", 0.4);
    amps[6] = 0.2;
    amps[8] = s.Get("eighth", 0.25);
    amps[16] = 0.08;
    Instrument ins = Pitched(name, Cycle(Period, amps), 0, Period);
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
// first cycles, then holds, so the last cycle loops.
Instrument Keys(const std::string& name, const SynthSettings& s)
{
    int cycles = 96;
    double start = s.Get("bright", 2.2), end = s.Get("mellow", 0.35);
    std::vector<double> w(Period * (cycles + 1));
    for (int c = 0; c <= cycles; c++) {
        double index = c >= cycles - 1 ? end : end + (start - end) * std::exp(-c / 14.0);
        double tine = c >= cycles - 1 ? 0.0 : 0.35 * std::exp(-c / 3.0);
        for (int i = 0; i < Period; i++) {
            double th = 2 * Pi * i / Period;
            w[c * Period + i] = std::sin(th + index * std::sin(th)) + tine * std::sin(7 * th);
        }
    }
    Instrument ins = Pitched(name, w, Period * cycles, Period);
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
    ins.volume = 64;
    return ins;
}

// scorebuilder.cpp: builds a song from a score as read: the instruments, one pattern per
// section played, the notes of every voice with their velocities and effects, and the
// control channels that carry the row-wide commands (swing, tempo, fades, the loop).
//
// How a voice's notes are played, besides what the score writes: a velocity on every
// note (the voice's volume, the section's mix, accents, the groove and a small
// deterministic variation); vibrato on held notes (hold=); panning that swings
// (sweep=); sample offsets (offset=); swells (swell=). These fill only effect columns
// that the score left free; two effects the score asks for in one cell are a fault.
#include <algorithm>
#include <cmath>

#include "tools/makedata/music/score.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// The notes of a chord voice: the chord's tones placed from `low` upwards, thinned or
// doubled to `count` notes, lowest first.
std::vector<int> Voicing(const Chord& c, int count, int low)
{
    std::vector<int> tones = c.tones;
    while (int(tones.size()) > count) tones.erase(tones.size() > 2 ? tones.begin() + 2 : tones.end() - 1);
    std::vector<int> notes;
    for (int t : tones) {
        int pc = (c.root + t) % 12;
        int n = low + ((pc - low) % 12 + 12) % 12;
        notes.push_back(n);
    }
    std::sort(notes.begin(), notes.end());
    for (size_t i = 0; int(notes.size()) < count; i++) notes.push_back(notes[i] + 12);
    std::sort(notes.begin(), notes.end());
    return notes;
}

Chord Transposed(Chord c, int semitones)
{
    c.root = ((c.root + semitones) % 12 + 12) % 12;
    if (c.bass >= 0) c.bass = ((c.bass + semitones) % 12 + 12) % 12;
    return c;
}

// A small deterministic number from a few integers (FNV-1a), for the variation of
// velocities and offsets: the same note of the same line always gets the same value.
uint32_t Hash(std::initializer_list<uint32_t> values, const std::string& name)
{
    uint32_t h = 2166136261u;
    auto mix = [&](uint32_t byte) {
        h ^= byte;
        h *= 16777619u;
    };
    for (char c : name) mix(uint8_t(c));
    for (uint32_t v : values)
        for (int i = 0; i < 4; i++) mix((v >> (8 * i)) & 0xFF);
    return h;
}

int Between(uint32_t hash, int low, int high) { return low + int(hash % uint32_t(high - low + 1)); }

bool Has(const std::vector<StepEffect>& fx, char code, int* value = nullptr)
{
    for (const StepEffect& e : fx)
        if (e.code == code) {
            if (value) *value = e.value;
            return true;
        }
    return false;
}

// One note (or a rest that carries effects) of one channel, from its row to `until`.
struct Event {
    int line = 0;
    int row = 0;
    int until = 0;
    int note = NoteNone;  // MIDI, NoteOff, or NoteNone for effects on the sounding note
    int volume = -1;
    bool slide = false;
    bool pitched = true;  // false for hits, which keep their pitch and get no vibrato
    std::vector<StepEffect> effects;
};

struct Builder {
    const ScoreSpec& score;
    Song song;
    std::vector<int> firstChannel;  // by voice index
    std::vector<int> instrumentOf;  // by voice index, 1-based
    int voiceChannels = 0;

    explicit Builder(const ScoreSpec& s) : score(s) {}

    int VoiceIndex(const std::string& name) const
    {
        for (size_t i = 0; i < score.voices.size(); i++)
            if (score.voices[i].name == name) return int(i);
        return -1;
    }

    int Ticks(int row) const
    {
        if (!score.swingA) return score.speed;
        return row % 2 ? score.swingB : score.swingA;
    }

    int Volume(const SectionSpec& s, const VoiceSpec& v) const
    {
        auto it = s.mix.find(v.name);
        return it == s.mix.end() ? v.volume : it->second;
    }

    static const Chord* ChordAt(const SectionSpec& s, int row)
    {
        const Chord* c = nullptr;
        for (const HarmonyStep& h : s.harmony)
            if (h.row <= row) c = &h.chord;
        return c;
    }

    Chord Harmony(const SectionSpec& s, const VoiceSpec& v, const Step& st) const
    {
        const Chord* c = ChordAt(s, st.row);
        if (!c) FailLine(st.line, "section " + s.name + ": voice " + v.name + " has no harmony");
        return Transposed(*c, s.transpose);
    }

    // The notes a step sounds, one per channel of the voice (empty for a rest).
    std::vector<int> Notes(const SectionSpec& s, const VoiceSpec& v, const Step& st) const
    {
        std::vector<int> out;
        switch (st.kind) {
        case StepKind::Rest: return out;
        case StepKind::Release: return std::vector<int>(size_t(v.Channels()), NoteOff);
        case StepKind::Chord: return Voicing(Transposed(st.chord, s.transpose), v.chord, v.low);
        case StepKind::Hit:
            if (v.chord) return Voicing(Harmony(s, v, st), v.chord, v.low);
            return {v.note};
        case StepKind::Note: return {st.note + s.transpose};
        case StepKind::Degree: {
            Chord c = Harmony(s, v, st);
            int semis = 0;
            switch (st.degree) {
            case 1: semis = c.bass >= 0 ? ((c.bass - c.root) + 12) % 12 : 0; break;
            case 3: semis = c.tones[1]; break;
            case 5: semis = c.tones[2]; break;
            case 7: semis = c.tones.size() > 3 ? c.tones[3] : 12; break;
            case 8: semis = 12; break;
            case 9: semis = 14; break;
            }
            return {12 * (v.octave + 1) + c.root + semis + 12 * st.octaves};
        }
        }
        return out;
    }

    // The velocity of a step of voice v (before an echo scales it).
    int Velocity(const SectionSpec& s, const VoiceSpec& v, const Step& st, int channel) const
    {
        double level = Volume(s, v);
        if (st.accent > 0) level *= 1.25;
        if (st.accent < 0) level *= 0.5;
        if (st.velocity >= 0) level *= st.velocity / 64.0;
        if (!v.groove.empty()) level *= v.groove[size_t(st.row / v.grid) % v.groove.size()] / 64.0;
        if (v.human) level += Between(Hash({uint32_t(st.line), uint32_t(st.row), uint32_t(channel)}, v.name), -v.human, v.human);
        return std::clamp(int(std::lround(level)), 1, 64);
    }

    // The events of one voice in a section, by channel of the voice.
    std::vector<std::vector<Event>> Events(const SectionSpec& s, const VoiceSpec& v) const
    {
        const VoiceSpec& source = v.echoOf.empty() ? v : score.voices[size_t(VoiceIndex(v.echoOf))];
        std::vector<std::vector<Event>> out(size_t(v.Channels()));
        auto it = s.voices.find(source.name);
        if (it == s.voices.end()) return out;
        int delay = v.echoOf.empty() ? 0 : v.echoRows;
        double echoScale = 1.0;
        if (delay) echoScale = Volume(s, source) ? double(Volume(s, v)) / Volume(s, source) : 0.0;
        for (const Step& st : it->second) {
            std::vector<int> notes = Notes(s, source, st);
            for (int ch = 0; ch < v.Channels(); ch++) {
                Event e;
                e.line = st.line;
                e.row = st.row + delay;
                if (e.row >= s.rows) continue;
                e.note = notes.empty() ? NoteNone : notes[size_t(ch)];
                if (e.note != NoteNone && e.note != NoteOff) {
                    e.volume = Velocity(s, source, st, ch);
                    if (delay) e.volume = std::clamp(int(std::lround(e.volume * echoScale)), 1, 64);
                }
                e.slide = st.slide;
                e.pitched = st.kind != StepKind::Hit || v.chord;
                e.effects = st.effects;
                // An echo keeps its own place in the stereo field.
                if (delay) std::erase_if(e.effects, [](const StepEffect& fx) { return fx.code == 'p'; });
                out[size_t(ch)].push_back(e);
            }
        }
        for (std::vector<Event>& list : out)
            for (size_t i = 0; i < list.size(); i++) list[i].until = i + 1 < list.size() ? list[i + 1].row : s.rows;
        return out;
    }

    void Put(Cell& c, EffectKind kind, int param, int line)
    {
        if (c.effect != FxNone) FailLine(line, "two effects in one cell");
        c.effect = kind;
        c.param = param;
    }

    // Places one channel's events of voice v: notes, the score's effects, then the
    // voice's own performance in the cells left free.
    void PlaceChannel(Pattern& p, const VoiceSpec& v, int channel, int voiceChannel,
                      const std::vector<Event>& events)
    {
        const VoiceSpec& perf = v.echoOf.empty() ? v : score.voices[size_t(VoiceIndex(v.echoOf))];
        const int channels = voiceChannels;
        auto cell = [&](int row) -> Cell& { return CellAt(p, channels, row, channel); };
        for (const Event& e : events) {
            Cell& onset = cell(e.row);
            bool sounding = e.note != NoteNone && e.note != NoteOff;
            if (e.note != NoteNone) {
                onset.note = e.note;
                onset.instrument = e.note == NoteOff || e.slide ? 0 : instrumentOf[size_t(VoiceIndex(v.name))];
            }
            int value = 0;
            int glide = Has(e.effects, 'g', &value) ? value : perf.glide;
            if (e.slide)
                for (int r = e.row; r < e.until; r++) Put(cell(r), FxPortamento, glide, e.line);
            // Effects at the row itself.
            if (Has(e.effects, 'p', &value)) Put(onset, FxPanning, std::min(255, value * 4), e.line);
            if (Has(e.effects, 'o', &value)) Put(onset, FxSampleOffset, value, e.line);
            if (Has(e.effects, 'd', &value)) Put(onset, FxNoteDelay, value, e.line);
            if (Has(e.effects, 'c', &value)) Put(onset, FxNoteCut, value, e.line);
            if (Has(e.effects, 'r', &value)) Put(onset, FxRetrigger, value, e.line);
            // Effects over the rest of the note: bends from its row, vibrato and tremolo
            // from the row after a note's start.
            int from = e.note == NoteNone || e.until - e.row < 2 ? e.row : e.row + 1;
            if (Has(e.effects, 'u', &value))
                for (int r = e.row; r < e.until; r++) Put(cell(r), FxPitchUp, value, e.line);
            if (Has(e.effects, 'f', &value))
                for (int r = e.row; r < e.until; r++) Put(cell(r), FxPitchDown, value, e.line);
            if (Has(e.effects, 'v', &value)) {
                int depth = value > 0 ? value : perf.vibDepth;
                for (int r = from; r < e.until; r++) Put(cell(r), FxVibrato, perf.vibSpeed << 4 | depth, e.line);
            }
            if (Has(e.effects, 't', &value)) {
                int depth = value > 0 ? value : 4;
                for (int r = from; r < e.until; r++) Put(cell(r), FxTremolo, 6 << 4 | depth, e.line);
            }
            // Velocity and the volume column.
            int swell = 0, fade = 0;
            if (Has(e.effects, '<') && Has(e.effects, '>')) FailLine(e.line, "two volumes in one cell");
            if (!Has(e.effects, '<', &swell) && sounding && !Has(e.effects, '>')) swell = perf.swell;
            Has(e.effects, '>', &fade);
            if (sounding) onset.volume = swell ? std::max(1, int(std::lround(e.volume * 0.3))) : e.volume;
            // A note's swell stops at its velocity and its fade at silence; on a rest the
            // slide runs to the next event, from whatever level the note has then.
            int level = sounding ? onset.volume : 0;
            int target = sounding ? e.volume : 64;
            for (int r = e.row + (e.note == NoteNone ? 0 : 1); r < e.until && (swell || fade); r++) {
                Cell& c = cell(r);
                if (c.volume >= 0 || c.volumeSlide) FailLine(e.line, "two volumes in one cell");
                int step = (swell ? swell : fade) * (Ticks(r) - 1);
                if (!sounding) {
                    c.volumeSlide = swell ? swell : -fade;
                } else if (swell) {
                    if (level >= target) break;
                    if (level + step <= target) {
                        c.volumeSlide = swell;
                        level += step;
                    } else {
                        c.volume = target;
                        level = target;
                    }
                } else {
                    if (level <= 0) break;
                    c.volumeSlide = -fade;
                    level -= step;
                }
            }
        }
        // The voice's own performance, where the score left the effect column free.
        const int bar = score.rowsPerBar;
        int lastPan = -1;
        for (const Event& e : events) {
            bool sounding = e.note != NoteNone && e.note != NoteOff;
            if (!sounding) continue;
            bool explicitSustain = e.slide || Has(e.effects, 'v') || Has(e.effects, 'u') || Has(e.effects, 'f') ||
                                   Has(e.effects, 't');
            if (perf.hold && e.pitched && !explicitSustain && e.until - e.row >= perf.hold) {
                for (int r = e.row + std::max(1, perf.hold / 2); r < e.until; r++)
                    if (cell(r).effect == FxNone) {
                        cell(r).effect = FxVibrato;
                        cell(r).param = perf.vibSpeed << 4 | perf.vibDepth;
                    }
            }
            if (perf.offsetHigh > 0 && cell(e.row).effect == FxNone) {
                int offset = Between(Hash({uint32_t(e.line), uint32_t(e.row), uint32_t(voiceChannel), 7u}, v.name),
                                     perf.offsetLow, perf.offsetHigh);
                if (offset > 0) {
                    cell(e.row).effect = FxSampleOffset;
                    cell(e.row).param = offset;
                }
            }
            if (v.sweepDepth) {
                // At the note's start and on every beat it holds.
                double period = double(v.sweepBars) * bar;
                for (int r = e.row; r < e.until; r += std::max(1, bar / 4)) {
                    Cell& c = cell(r);
                    if (c.effect != FxNone) continue;
                    double phase = 2 * Pi * (r / period + double(voiceChannel) / v.Channels());
                    int pan = std::clamp(int(std::lround(v.pan + v.sweepDepth * std::sin(phase))), 0, 64);
                    int param = std::min(255, pan * 4);
                    if (param == lastPan && r != e.row) continue;
                    c.effect = FxPanning;
                    c.param = param;
                    lastPan = param;
                }
            }
        }
    }

    Pattern Section(const SectionSpec& s, std::vector<std::vector<std::pair<EffectKind, int>>>* rowCommands)
    {
        Pattern p;
        p.rows = s.rows;
        p.cells.assign(size_t(s.rows) * size_t(voiceChannels), Cell{});
        for (size_t vi = 0; vi < score.voices.size(); vi++) {
            const VoiceSpec& v = score.voices[vi];
            const std::string& source = v.echoOf.empty() ? v.name : v.echoOf;
            const VoiceSpec& src = score.voices[size_t(VoiceIndex(source))];
            bool present = s.voices.count(source) && Volume(s, src) > 0 && Volume(s, v) > 0;
            if (!present) {
                for (int ch = 0; ch < v.Channels(); ch++) {
                    Cell& c = CellAt(p, voiceChannels, 0, firstChannel[vi] + ch);
                    c.note = NoteOff;
                }
                continue;
            }
            std::vector<std::vector<Event>> events = Events(s, v);
            for (int ch = 0; ch < v.Channels(); ch++)
                PlaceChannel(p, v, firstChannel[vi] + ch, ch, events[size_t(ch)]);
        }
        rowCommands->assign(size_t(s.rows), {});
        if (score.swingA)
            for (int r = 0; r < s.rows; r++) (*rowCommands)[size_t(r)].push_back({FxSpeed, Ticks(r)});
        for (const ControlStep& c : s.control) {
            if (c.code == 't') (*rowCommands)[size_t(c.row)].push_back({FxTempo, c.value});
            if (c.code == 'f') {
                if (!score.ends) FailLine(c.line, "a global fade needs a piece that ends (loop none)");
                // The fade runs from its row to the section's end.
                for (int r = c.row; r < s.rows; r++) (*rowCommands)[size_t(r)].push_back({FxGlobalSlide, -c.value});
            }
        }
        return p;
    }

    Song Build()
    {
        song.title = score.title;
        song.key = score.key;
        song.tempo = score.tempo;
        song.speed = score.speed;
        song.rowsPerBar = score.rowsPerBar;
        for (const InstrumentSpec& ins : score.instruments) {
            try {
                song.instruments.push_back(SynthInstrument(ins.name, ins.kind, ins.settings));
            } catch (const std::exception& e) {
                FailLine(ins.line, e.what());
            }
        }
        for (const VoiceSpec& v : score.voices) {
            firstChannel.push_back(voiceChannels);
            int index = 0;
            for (size_t i = 0; i < score.instruments.size(); i++)
                if (score.instruments[i].name == v.instrument) index = int(i) + 1;
            instrumentOf.push_back(index);
            for (int ch = 0; ch < v.Channels(); ch++) {
                song.pans.push_back(std::clamp(v.pan + (v.chord ? (ch % 2 ? v.spread : -v.spread) : 0), 0, 64));
                song.channelVoices.push_back(v.name);
            }
            voiceChannels += v.Channels();
        }
        if (voiceChannels < 3) throw ScoreError("score needs at least three channels");

        // One pattern per section that is played; the last order gets a pattern of its
        // own so that its jump back fires only there.
        std::vector<std::vector<std::vector<std::pair<EffectKind, int>>>> commands;
        std::vector<std::string> built;
        for (size_t i = 0; i < score.order.size(); i++) {
            const std::string& name = score.order[i];
            bool last = i + 1 == score.order.size();
            song.parts.push_back({name, int(i)});
            auto at = std::find(built.begin(), built.end(), name);
            if (at != built.end() && !last) {
                song.orders.push_back(int(at - built.begin()));
                continue;
            }
            song.orders.push_back(int(song.patterns.size()));
            commands.emplace_back();
            song.patterns.push_back(Section(*score.FindSection(name), &commands.back()));
            built.push_back(last ? std::string() : name);
        }
        song.loopOrder = -1;
        if (!score.ends) {
            song.loopOrder = 0;
            if (!score.loop.empty())
                song.loopOrder = int(std::find(score.order.begin(), score.order.end(), score.loop) - score.order.begin());
            auto& end = commands[size_t(song.orders.back())];
            end.back().push_back({FxJump, song.loopOrder});
            bool tempoChanges = false;
            for (auto& pattern : commands)
                for (auto& row : pattern)
                    for (auto& [kind, param] : row) tempoChanges |= kind == FxTempo;
            if (tempoChanges) {
                auto& first = commands[size_t(song.orders[size_t(song.loopOrder)])][0];
                if (std::none_of(first.begin(), first.end(), [](auto& c) { return c.first == FxTempo; }))
                    first.push_back({FxTempo, score.tempo});
            }
        }
        // The control channels: as many as the busiest row needs, and a free cell on the
        // first row for the XM writer's global volume.
        size_t most = commands[size_t(song.orders[0])][0].size() + 1;
        for (auto& pattern : commands)
            for (auto& row : pattern) most = std::max(most, row.size());
        song.controlChannels = int(most);
        song.channels = voiceChannels + song.controlChannels;
        for (int ch = 0; ch < song.controlChannels; ch++) {
            song.pans.push_back(32);
            song.channelVoices.push_back("");
        }
        for (size_t pi = 0; pi < song.patterns.size(); pi++) {
            Pattern& old = song.patterns[pi];
            Pattern wide;
            wide.rows = old.rows;
            wide.cells.assign(size_t(old.rows) * size_t(song.channels), Cell{});
            for (int r = 0; r < old.rows; r++) {
                for (int ch = 0; ch < voiceChannels; ch++)
                    CellAt(wide, song.channels, r, ch) = CellAt(old, voiceChannels, r, ch);
                const auto& row = commands[pi][size_t(r)];
                for (size_t k = 0; k < row.size(); k++) {
                    Cell& c = CellAt(wide, song.channels, r, voiceChannels + int(k));
                    c.effect = row[k].first;
                    c.param = row[k].second;
                }
            }
            old = std::move(wide);
        }
        return song;
    }
};

}  // namespace

Song BuildSong(const ScoreSpec& score) { return Builder(score).Build(); }

Song ReadScore(const std::string& text) { return BuildSong(ParseScore(text)); }

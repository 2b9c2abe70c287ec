// score.cpp: reads a score (text) into a Song.
//
// A score is a list of lines; ';' starts a comment.
//   title T / key K / tempo N / speed N / rows N   the piece's settings (rows: per section)
//   swing A B                  rows alternate between speeds A and B (ticks)
//   inst NAME KIND k=v ...     a synthesized instrument (see SynthInstrument)
//   voice NAME INST k=v ...    a part on its own channel(s): vol=0..64, pan=0..64,
//                              oct=N (octave of chord degrees), note=N (MIDI note of x),
//                              glide=N (slide speed, 1/16 semitone a tick),
//                              chord=N (strikes the harmony on N channels, voiced from
//                              MIDI low=N upwards), echo=VOICE:ROWS (repeats VOICE later)
//   section NAME [: PARENT] [rows=N]   a pattern; a child starts as a copy of its parent
//   VOICE tokens...            inside a section; the line's tokens share the section's
//                              rows evenly; lines of one voice join up
//   harm chords...             the section's harmony (Am, F, Cmaj7, G/B, Dsus4, ...)
//   order NAME NAME ...        the sections in playing order; the piece then loops
// Tokens: a note (c4 is MIDI 60, f#3, bb2), a chord degree (1 3 5 7 8 9, ' raises and
// , lowers an octave), x (a hit or, for a chord voice, the harmony), X accent, o soft,
// ~ before a note or degree slides to it from the note sounding; ^ release, . or - nothing; @N after a token scales its volume by N/64; *N plays the
// tokens since the line's start or its last *N N times in all; | is only for the eye.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tools/makedata/music/song.h"

namespace {

struct Voice {
    std::string name;
    int instrument = 0;  // 1-based
    int volume = 48;
    int pan = 32;
    int octave = 3;
    int note = 60;
    int chord = 0;   // channels of a chord voice, 0 = single channel
    int low = 53;
    std::string echoOf;
    int echoRows = 0;
    int glide = 12;
    int firstChannel = 0;
    int Channels() const { return chord ? chord : 1; }
};

struct Section {
    std::string name;
    int rows = 64;
    std::map<std::string, std::vector<std::string>> lines;  // voice (or "harm") -> tokens
};

struct Chord {
    int root = 0;              // pitch class
    int bass = -1;             // pitch class of a slash bass, -1 = root
    std::vector<int> tones;    // semitones above the root, root first
};

[[noreturn]] void Fail(int line, const std::string& what)
{
    throw std::runtime_error("score line " + std::to_string(line) + ": " + what);
}

std::vector<std::string> Split(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string word;
    while (in >> word) out.push_back(word);
    return out;
}

int PitchClass(char letter)
{
    static const int pcs[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    return pcs[letter - 'a'];
}

// "c4" -> 60, "f#3" -> 54, "bb2" -> 46; -1 when the text is no note.
int ParseNote(const std::string& t)
{
    if (t.size() < 2 || t[0] < 'a' || t[0] > 'g') return -1;
    int pc = PitchClass(t[0]);
    size_t i = 1;
    if (t[i] == '#') pc++, i++;
    else if (t[i] == 'b' && i + 1 < t.size() && std::isdigit(uint8_t(t[i + 1]))) pc--, i++;
    if (i + 1 != t.size() || !std::isdigit(uint8_t(t[i]))) return -1;
    return 12 * (t[i] - '0' + 1) + pc;
}

bool ParseChord(const std::string& t, Chord* chord)
{
    if (t.empty() || t[0] < 'A' || t[0] > 'G') return false;
    int root = PitchClass(char(t[0] - 'A' + 'a'));
    size_t i = 1;
    if (i < t.size() && t[i] == '#') root++, i++;
    else if (i < t.size() && t[i] == 'b') root--, i++;
    std::string rest = t.substr(i), bass;
    size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        bass = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
    }
    static const std::map<std::string, std::vector<int>> qualities = {
        {"", {0, 4, 7}},          {"m", {0, 3, 7}},          {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}},  {"m7", {0, 3, 7, 10}},     {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},      {"dim", {0, 3, 6}},        {"aug", {0, 4, 8}},
        {"add9", {0, 4, 7, 14}},  {"madd9", {0, 3, 7, 14}},  {"m9", {0, 3, 7, 10, 14}},
        {"maj9", {0, 4, 7, 11, 14}}, {"9", {0, 4, 7, 10, 14}}, {"6", {0, 4, 7, 9}},
        {"m6", {0, 3, 7, 9}},     {"7sus4", {0, 5, 7, 10}},  {"m7b5", {0, 3, 6, 10}},
    };
    auto q = qualities.find(rest);
    if (q == qualities.end()) return false;
    chord->root = (root + 12) % 12;
    chord->tones = q->second;
    chord->bass = -1;
    if (!bass.empty()) {
        Chord b;
        if (!ParseChord(bass, &b)) return false;
        chord->bass = b.root;
    }
    return true;
}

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

struct Event {
    int row;
    int note;   // MIDI or NoteOff
    int volume;
    bool slide = false;
};

struct Reader {
    Song song;
    std::vector<std::string> instNames;
    std::vector<Voice> voices;
    std::vector<Section> sections;
    std::vector<std::string> order;
    int rows = 64;
    int swingA = 0, swingB = 0;

    const Voice* FindVoice(const std::string& name) const
    {
        for (const Voice& v : voices)
            if (v.name == name) return &v;
        return nullptr;
    }
    const Section* FindSection(const std::string& name) const
    {
        for (const Section& s : sections)
            if (s.name == name) return &s;
        return nullptr;
    }
};

// The chord in force at each row of a section.
std::vector<Chord> Harmony(const Section& s, bool* any)
{
    std::vector<Chord> at(s.rows);
    *any = false;
    auto it = s.lines.find("harm");
    if (it == s.lines.end()) return at;
    const std::vector<std::string>& tokens = it->second;
    if (tokens.empty() || s.rows % tokens.size()) throw std::runtime_error("section " + s.name + ": harmony does not fit its rows");
    int step = s.rows / int(tokens.size());
    Chord current;
    bool have = false;
    for (size_t i = 0; i < tokens.size(); i++) {
        const std::string& t = tokens[i];
        if (t != "." && t != "-") {
            if (!ParseChord(t, &current)) throw std::runtime_error("section " + s.name + ": bad chord " + t);
            have = true;
        }
        for (int r = 0; r < step; r++)
            if (have) at[i * step + r] = current;
    }
    *any = have;
    return at;
}

// One voice's events in a section, chord voices as notes per channel (index = channel).
std::vector<std::vector<Event>> VoiceEvents(const Section& s, const Voice& v, const std::vector<Chord>& harmony,
                                            bool haveHarmony)
{
    std::vector<std::vector<Event>> out(v.Channels());
    auto it = s.lines.find(v.name);
    if (it == s.lines.end()) return out;
    const std::vector<std::string>& tokens = it->second;
    if (tokens.empty() || s.rows % tokens.size())
        throw std::runtime_error("section " + s.name + ": voice " + v.name + " has " +
                                 std::to_string(tokens.size()) + " steps for " + std::to_string(s.rows) + " rows");
    int step = s.rows / int(tokens.size());
    for (size_t i = 0; i < tokens.size(); i++) {
        std::string t = tokens[i];
        int row = int(i) * step;
        double scale = 1.0;
        size_t at = t.find('@');
        if (at != std::string::npos) {
            char* end = nullptr;
            long level = std::strtol(t.c_str() + at + 1, &end, 10);
            if (at + 1 == t.size() || *end || level < 0 || level > 64)
                throw std::runtime_error("section " + s.name + ": voice " + v.name + ": bad volume in " + t);
            scale = level / 64.0;
            t = t.substr(0, at);
        }
        int volume = int(std::lround(std::min(64.0, v.volume * scale)));
        if (t == "." || t == "-") continue;
        bool slide = t.size() > 1 && t[0] == '~';
        if (slide) {
            if (v.chord) throw std::runtime_error("section " + s.name + ": chord voice " + v.name + " cannot slide");
            t = t.substr(1);
        }
        if (t == "^") {
            for (auto& ch : out) ch.push_back({row, NoteOff, -1});
            continue;
        }
        if (t == "X") volume = std::min(64, int(std::lround(volume * 1.25)));
        if (t == "o") volume = int(std::lround(volume * 0.55));
        Chord given;
        bool chordToken = ParseChord(t, &given);
        if (v.chord) {
            Chord c;
            if (chordToken) c = given;
            else if (t == "x" || t == "X" || t == "o") {
                if (!haveHarmony || harmony[row].tones.empty())
                    throw std::runtime_error("section " + s.name + ": voice " + v.name + " has no harmony");
                c = harmony[row];
            } else {
                throw std::runtime_error("section " + s.name + ": chord voice " + v.name + " cannot play " + t);
            }
            std::vector<int> notes = Voicing(c, v.chord, v.low);
            for (int ch = 0; ch < v.chord; ch++) out[ch].push_back({row, notes[ch], volume});
            continue;
        }
        int note = ParseNote(t);
        if (t == "x" || t == "X" || t == "o") note = v.note;
        if (note < 0 && !t.empty() && std::isdigit(uint8_t(t[0]))) {
            if (!haveHarmony || harmony[row].tones.empty())
                throw std::runtime_error("section " + s.name + ": voice " + v.name + " has no harmony");
            const Chord& c = harmony[row];
            int degree = t[0] - '0';
            int semis;
            switch (degree) {
            case 1: semis = c.bass >= 0 ? ((c.bass - c.root) + 12) % 12 : 0; break;
            case 3: semis = c.tones[1]; break;
            case 5: semis = c.tones[2]; break;
            case 7: semis = c.tones.size() > 3 ? c.tones[3] : 12; break;
            case 8: semis = 12; break;
            case 9: semis = 14; break;
            default: throw std::runtime_error("section " + s.name + ": bad degree " + t);
            }
            note = 12 * (v.octave + 1) + c.root + semis;
            for (size_t k = 1; k < t.size(); k++) {
                if (t[k] == '\'') note += 12;
                else if (t[k] == ',') note -= 12;
                else throw std::runtime_error("section " + s.name + ": bad degree " + t);
            }
        }
        if (note < 0) throw std::runtime_error("section " + s.name + ": voice " + v.name + ": bad token " + t);
        out[0].push_back({row, note, volume, slide});
    }
    return out;
}

void SetCell(Pattern& p, int channels, int row, int ch, const Event& e, int instrument, int glide)
{
    Cell& c = p.cells[row * channels + ch];
    c.note = e.note;
    // A slide keeps the sounding note (no instrument, so nothing restarts).
    c.instrument = e.note == NoteOff || e.slide ? 0 : instrument;
    c.volume = e.note == NoteOff ? -1 : e.volume;
    if (e.slide) {
        c.command = CmdPortamento;
        c.param = glide;
    }
}

// Row-wide commands go to the first channel whose command column is free in that row.
Cell& FreeCommand(Pattern& p, int channels, int row)
{
    for (int ch = 0; ch < channels; ch++) {
        Cell& c = p.cells[size_t(row) * channels + ch];
        if (c.command == CmdNone) return c;
    }
    throw std::runtime_error("no free command column");
}

Pattern BuildPattern(const Reader& rd, const Section& s)
{
    Pattern p;
    p.rows = s.rows;
    int channels = rd.song.channels;
    p.cells.assign(size_t(s.rows) * channels, Cell{});
    bool haveHarmony = false;
    std::vector<Chord> harmony = Harmony(s, &haveHarmony);
    for (const Voice& v : rd.voices) {
        const Voice& source = v.echoOf.empty() ? v : *rd.FindVoice(v.echoOf);
        bool present = s.lines.count(source.name) > 0;
        if (!present) {
            for (int ch = 0; ch < v.Channels(); ch++)
                SetCell(p, channels, 0, v.firstChannel + ch, {0, NoteOff, -1}, 0, 0);
            continue;
        }
        std::vector<std::vector<Event>> events = VoiceEvents(s, source, harmony, haveHarmony);
        for (int ch = 0; ch < v.Channels(); ch++) {
            std::vector<Event>& list = events[ch];
            for (size_t i = 0; i < list.size(); i++) {
                Event e = list[i];
                int until = i + 1 < list.size() ? list[i + 1].row : s.rows;
                if (!v.echoOf.empty()) {
                    e.row += v.echoRows;
                    until += v.echoRows;
                    if (e.row >= s.rows) continue;
                    if (e.volume >= 0) e.volume = int(std::lround(e.volume * double(v.volume) / source.volume));
                }
                SetCell(p, channels, e.row, v.firstChannel + ch, e, v.instrument, v.glide);
                // A glide acts only during the rows that carry it: carry it on until the
                // voice's next event.
                for (int r = e.row + 1; e.slide && r < std::min(until, s.rows); r++) {
                    Cell& c = p.cells[size_t(r) * channels + v.firstChannel + ch];
                    c.command = CmdPortamento;
                    c.param = v.glide;
                }
            }
        }
    }
    if (rd.swingA) {
        for (int r = 0; r < s.rows; r++) {
            Cell& c = FreeCommand(p, channels, r);
            c.command = CmdSpeed;
            c.param = r % 2 ? rd.swingB : rd.swingA;
        }
    }
    return p;
}

int Number(int line, const std::string& text, int low, int high)
{
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < low || v > high) Fail(line, "bad number " + text);
    return int(v);
}

}  // namespace

Song ReadScore(const std::string& text)
{
    Reader rd;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    Section* current = nullptr;
    std::vector<std::string> overridden;  // voices a child section has rewritten
    while (std::getline(in, raw)) {
        lineNo++;
        size_t hash = raw.find(';');
        std::string line = hash == std::string::npos ? raw : raw.substr(0, hash);
        std::vector<std::string> w = Split(line);
        if (w.empty()) continue;
        const std::string& key = w[0];
        if (key == "title") {
            rd.song.title = line.substr(line.find("title") + 6);
        } else if (key == "key") {
        } else if (key == "tempo") {
            rd.song.tempo = Number(lineNo, w.at(1), 32, 255);
        } else if (key == "speed") {
            rd.song.speed = Number(lineNo, w.at(1), 1, 31);
        } else if (key == "rows") {
            rd.rows = Number(lineNo, w.at(1), 8, 200);
        } else if (key == "swing") {
            if (w.size() != 3) Fail(lineNo, "swing needs two speeds");
            rd.swingA = Number(lineNo, w[1], 1, 31);
            rd.swingB = Number(lineNo, w[2], 1, 31);
            rd.song.speed = rd.swingA;
        } else if (key == "inst") {
            if (w.size() < 3) Fail(lineNo, "inst needs a name and a kind");
            SynthSettings settings;
            for (size_t i = 3; i < w.size(); i++) {
                size_t eq = w[i].find('=');
                if (eq == std::string::npos) Fail(lineNo, "expected key=value: " + w[i]);
                settings.values.push_back({w[i].substr(0, eq), w[i].substr(eq + 1)});
            }
            try {
                rd.song.instruments.push_back(SynthInstrument(w[1], w[2], settings));
            } catch (const std::runtime_error& e) {
                Fail(lineNo, e.what());
            }
            rd.instNames.push_back(w[1]);
        } else if (key == "voice") {
            if (w.size() < 3) Fail(lineNo, "voice needs a name and an instrument");
            Voice v;
            v.name = w[1];
            auto found = std::find(rd.instNames.begin(), rd.instNames.end(), w[2]);
            if (found == rd.instNames.end()) Fail(lineNo, "unknown instrument " + w[2]);
            v.instrument = int(found - rd.instNames.begin()) + 1;
            for (size_t i = 3; i < w.size(); i++) {
                size_t eq = w[i].find('=');
                if (eq == std::string::npos) Fail(lineNo, "expected key=value: " + w[i]);
                std::string k = w[i].substr(0, eq), val = w[i].substr(eq + 1);
                if (k == "vol") v.volume = Number(lineNo, val, 1, 64);
                else if (k == "pan") v.pan = Number(lineNo, val, 0, 64);
                else if (k == "oct") v.octave = Number(lineNo, val, 0, 8);
                else if (k == "note") v.note = Number(lineNo, val, 0, 119);
                else if (k == "glide") v.glide = Number(lineNo, val, 1, 255);
                else if (k == "chord") v.chord = Number(lineNo, val, 1, 6);
                else if (k == "low") v.low = Number(lineNo, val, 24, 96);
                else if (k == "echo") {
                    size_t colon = val.find(':');
                    if (colon == std::string::npos) Fail(lineNo, "echo=VOICE:ROWS");
                    v.echoOf = val.substr(0, colon);
                    const Voice* src = rd.FindVoice(v.echoOf);
                    if (!src) Fail(lineNo, "echo of unknown voice " + v.echoOf);
                    if (!src->echoOf.empty()) Fail(lineNo, "echo of an echo " + v.echoOf);
                    v.chord = src->chord;
                    v.echoRows = Number(lineNo, val.substr(colon + 1), 1, 64);
                } else Fail(lineNo, "unknown voice setting " + k);
            }
            if (rd.FindVoice(v.name) || v.name == "harm") Fail(lineNo, "voice " + v.name + " twice");
            v.firstChannel = rd.song.channels;
            rd.song.channels += v.Channels();
            for (int ch = 0; ch < v.Channels(); ch++)
                rd.song.pans.push_back(std::clamp(v.pan + (v.chord ? (ch % 2 ? 10 : -10) : 0), 0, 64));
            rd.voices.push_back(v);
        } else if (key == "section") {
            if (w.size() < 2) Fail(lineNo, "section needs a name");
            if (rd.FindSection(w[1])) Fail(lineNo, "section " + w[1] + " twice");
            Section s;
            s.name = w[1];
            s.rows = rd.rows;
            for (size_t i = 2; i < w.size(); i++) {
                if (w[i] == ":" && i + 1 < w.size()) {
                    const Section* parent = rd.FindSection(w[i + 1]);
                    if (!parent) Fail(lineNo, "unknown section " + w[i + 1]);
                    s.lines = parent->lines;
                    s.rows = parent->rows;
                    i++;
                } else if (w[i].rfind("rows=", 0) == 0) {
                    s.rows = Number(lineNo, w[i].substr(5), 8, 200);
                } else {
                    Fail(lineNo, "bad section setting " + w[i]);
                }
            }
            rd.sections.push_back(s);
            current = &rd.sections.back();
            overridden.clear();
        } else if (key == "order") {
            for (size_t i = 1; i < w.size(); i++) {
                if (!rd.FindSection(w[i])) Fail(lineNo, "unknown section " + w[i]);
                rd.order.push_back(w[i]);
            }
        } else {
            if (!current) Fail(lineNo, "notes outside a section");
            if (key != "harm") {
                const Voice* v = rd.FindVoice(key);
                if (!v) Fail(lineNo, "unknown voice " + key);
                if (!v->echoOf.empty()) Fail(lineNo, "echo voice " + key + " plays its source");
            }
            std::vector<std::string>& tokens = current->lines[key];
            if (std::find(overridden.begin(), overridden.end(), key) == overridden.end()) {
                tokens.clear();
                overridden.push_back(key);
            }
            std::vector<std::string> mine;
            size_t group = 0;  // where the tokens that the next *N repeats begin
            for (size_t i = 1; i < w.size(); i++) {
                if (w[i] == "|") continue;
                if (w[i][0] == '*' && w[i].size() > 1) {
                    int times = Number(lineNo, w[i].substr(1), 1, 64);
                    std::vector<std::string> once(mine.begin() + group, mine.end());
                    for (int k = 1; k < times; k++) mine.insert(mine.end(), once.begin(), once.end());
                    group = mine.size();
                    continue;
                }
                mine.push_back(w[i]);
            }
            tokens.insert(tokens.end(), mine.begin(), mine.end());
        }
    }
    if (rd.order.empty()) throw std::runtime_error("score has no order");
    if (rd.song.channels < 3) throw std::runtime_error("score needs at least three channels");

    // One pattern per section that is played; the last order gets a pattern of its own
    // so that its jump back to the start fires only there.
    std::vector<std::string> used;
    for (size_t i = 0; i < rd.order.size(); i++) {
        const std::string& name = rd.order[i];
        bool last = i + 1 == rd.order.size();
        auto at = std::find(used.begin(), used.end(), name);
        if (at != used.end() && !last) {
            rd.song.orders.push_back(int(at - used.begin()));
            continue;
        }
        rd.song.orders.push_back(int(rd.song.patterns.size()));
        rd.song.patterns.push_back(BuildPattern(rd, *rd.FindSection(name)));
        used.push_back(last ? std::string() : name);
    }
    Pattern& end = rd.song.patterns[rd.song.orders.back()];
    Cell& jump = FreeCommand(end, rd.song.channels, end.rows - 1);
    jump.command = CmdJump;
    jump.param = 0;
    return rd.song;
}

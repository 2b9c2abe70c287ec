// scorereader.cpp: reads a score's text into a ScoreSpec. Everything that can be told
// from the text alone is checked here, and every fault names its line.
//
// A score is a list of lines; ';' starts a comment.
//   title T / key K              the piece's name and key (the key is for the reader)
//   tempo N / speed N            BPM, and ticks a row
//   swing A B                    rows alternate between speeds A and B (ticks)
//   rows N / bar N               rows of a section (the default) and of a bar
//   inst NAME KIND k=v ...       a synthesized instrument (see SynthInstrument)
//   voice NAME INST k=v ...      a part on its own channel(s):
//       vol=0..64 pan=0..64      its volume and place
//       oct=N note=N             the octave of chord degrees; the MIDI note of x
//       chord=N low=N            strikes the harmony on N channels, voiced from MIDI low up
//       spread=N                 a chord's channels stand N either side of pan, in turn
//       echo=VOICE:ROWS          repeats VOICE so many rows later
//       glide=N                  slide speed of ~ (1/16 semitone a tick)
//       groove=A,B,.. grid=N     velocities (x/64) of successive steps of N rows, cycling
//       human=N                  each note's velocity varies by up to N
//       vib=S,D hold=N           vibrato speed and depth; notes of N rows or more get it
//       sweep=D,B                the panning swings D either side, once in B bars
//       offset=A,B               each note starts A to B x 256 samples into its sample
//       swell=N                  each note rises to its volume, N a tick
//   section NAME [: PARENT] [rows=N] [transpose=N]
//                                a pattern; a child starts as a copy of its parent
//   VOICE tokens...              inside a section: the line's tokens share the section's
//                                rows evenly; lines of one voice join up; a child's first
//                                line of a voice replaces what it inherited
//   VOICE.N tokens...            replaces bar N (from 1) of the voice, its tokens sharing
//                                that bar's rows (a fill)
//   harm chords...               the section's harmony (Am, F, Cmaj7, G/B, Dsus4, ...)
//   ctl tokens...                row-wide commands: tN tempo, fN global fade (N a tick)
//   mix VOICE=N ...              voice volumes in this section and its children
//   order NAME NAME ...          the sections in playing order
//   loop NAME | loop none        where the last order jumps back to (the first order
//                                by default), or none: the piece ends
// Tokens: a note (c4 is MIDI 60, f#3, bb2), a chord degree (1 3 5 7 8 9, ' raises and ,
// lowers an octave), x (a hit or, for a chord voice, the harmony), X accent, o ghost,
// ^ release, . or - nothing; ~ before a note or degree slides to it from the note
// sounding; @N after a token scales its volume by N/64; then effects, each after a
// colon:
//   :v :vD     vibrato (the voice's, or depth D)    :tD   tremolo
//   :<N :>N    swell up, fade down (N a tick)        :uN :fN bend up, fall down
//   :pN        pan 0..64                            :oN   start N x 256 samples in
//   :dN        delay by N ticks                     :cN   cut after N ticks
//   :rN        retrigger every N ticks              :gN   glide speed of this ~
// A token ". :v" (a rest with effects) applies them to the sounding note from its row.
// *N plays the tokens since the line's start, its last *N or its last | N times in all;
// | marks a bar and is otherwise only for the eye.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "tools/makedata/music/score.h"

void FailLine(int line, const std::string& what)
{
    throw ScoreError("score line " + std::to_string(line) + ": " + what);
}

const VoiceSpec* ScoreSpec::FindVoice(const std::string& name) const
{
    for (const VoiceSpec& v : voices)
        if (v.name == name) return &v;
    return nullptr;
}

const SectionSpec* ScoreSpec::FindSection(const std::string& name) const
{
    for (const SectionSpec& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

namespace {

std::vector<std::string> Split(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string word;
    while (in >> word) out.push_back(word);
    return out;
}

int Number(int line, const std::string& text, int low, int high)
{
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < low || v > high)
        FailLine(line, "bad number " + (text.empty() ? std::string("(none)") : text) + " (" + std::to_string(low) +
                           " to " + std::to_string(high) + ")");
    return int(v);
}

std::vector<int> Numbers(int line, const std::string& text, int low, int high)
{
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(Number(line, item, low, high));
    if (out.empty()) FailLine(line, "expected numbers: " + text);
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
        {"dim7", {0, 3, 6, 9}},   {"13", {0, 4, 10, 14, 21}}, {"m11", {0, 3, 7, 10, 17}},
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

void ParseEffects(int line, const std::string& token, const std::string& text, Step* step)
{
    std::stringstream in(text);
    std::string item;
    std::getline(in, item, ':');  // what stands before the first colon
    while (std::getline(in, item, ':')) {
        if (item.empty()) FailLine(line, "empty effect in " + token);
        StepEffect fx;
        fx.code = item[0];
        std::string value = item.substr(1);
        struct Range {
            char code;
            int low, high;
            bool needsValue;
        };
        static const Range ranges[] = {
            {'v', 1, 15, false}, {'t', 1, 15, false}, {'<', 1, 9, true},   {'>', 1, 9, true},
            {'u', 1, 223, true}, {'f', 1, 223, true}, {'p', 0, 64, true},  {'o', 1, 255, true},
            {'d', 1, 15, true},  {'c', 0, 15, true},  {'r', 1, 15, true},  {'g', 1, 255, true},
        };
        const Range* r = nullptr;
        for (const Range& range : ranges)
            if (range.code == fx.code) r = &range;
        if (!r) FailLine(line, "unknown effect :" + item + " in " + token);
        if (value.empty() && r->needsValue) FailLine(line, "effect :" + item + " needs a value in " + token);
        if (!value.empty()) fx.value = Number(line, value, r->low, r->high);
        for (const StepEffect& other : step->effects)
            if (other.code == fx.code) FailLine(line, "effect :" + std::string(1, fx.code) + " twice in " + token);
        step->effects.push_back(fx);
    }
}

// One token of a voice's line; false for a plain rest, which is kept only as a place.
bool ParseStep(int line, const std::string& token, const VoiceSpec& voice, Step* step)
{
    *step = Step{};
    step->line = line;
    std::string t = token;
    size_t colon = t.find(':');
    if (colon != std::string::npos) {
        ParseEffects(line, token, t, step);
        t = t.substr(0, colon);
    }
    size_t at = t.find('@');
    if (at != std::string::npos) {
        step->velocity = Number(line, t.substr(at + 1), 0, 64);
        t = t.substr(0, at);
    }
    if (t.size() > 1 && t[0] == '~') {
        if (voice.chord) FailLine(line, "chord voice " + voice.name + " cannot slide");
        step->slide = true;
        t = t.substr(1);
    }
    bool hasGlide = std::any_of(step->effects.begin(), step->effects.end(), [](auto& e) { return e.code == 'g'; });
    if (hasGlide && !step->slide) FailLine(line, ":g without a slide in " + token);
    if (t == "." || t == "-") {
        if (step->effects.empty() && step->velocity < 0) return false;
        if (step->velocity >= 0) FailLine(line, "a rest has no volume: " + token);
        step->kind = StepKind::Rest;
        return true;
    }
    if (t == "^") {
        step->kind = StepKind::Release;
        if (!step->effects.empty() || step->velocity >= 0 || step->slide)
            FailLine(line, "a release takes nothing more: " + token);
        return true;
    }
    if (t == "x" || t == "X" || t == "o") {
        step->kind = StepKind::Hit;
        step->accent = t == "X" ? 1 : t == "o" ? -1 : 0;
        return true;
    }
    if (ParseChord(t, &step->chord)) {
        if (!voice.chord) FailLine(line, "voice " + voice.name + " plays single notes, not the chord " + t);
        step->kind = StepKind::Chord;
        return true;
    }
    if (voice.chord) FailLine(line, "chord voice " + voice.name + " cannot play " + t);
    int note = ParseNote(t);
    if (note >= 0) {
        step->kind = StepKind::Note;
        step->note = note;
        return true;
    }
    if (!t.empty() && std::isdigit(uint8_t(t[0]))) {
        step->kind = StepKind::Degree;
        step->degree = t[0] - '0';
        if (step->degree != 1 && step->degree != 3 && step->degree != 5 && step->degree != 7 && step->degree != 8 &&
            step->degree != 9)
            FailLine(line, "bad degree " + t);
        for (size_t k = 1; k < t.size(); k++) {
            if (t[k] == '\'') step->octaves++;
            else if (t[k] == ',') step->octaves--;
            else FailLine(line, "bad degree " + t);
        }
        return true;
    }
    FailLine(line, "voice " + voice.name + ": bad token " + token);
}

// The tokens of one line with *N repeats expanded and | dropped.
std::vector<std::string> Expand(int line, const std::vector<std::string>& w)
{
    std::vector<std::string> mine;
    size_t group = 0;  // where the tokens that the next *N repeats begin
    for (size_t i = 1; i < w.size(); i++) {
        if (w[i] == "|") {
            group = mine.size();
            continue;
        }
        if (w[i][0] == '*' && w[i].size() > 1) {
            int times = Number(line, w[i].substr(1), 1, 64);
            std::vector<std::string> once(mine.begin() + long(group), mine.end());
            for (int k = 1; k < times; k++) mine.insert(mine.end(), once.begin(), once.end());
            group = mine.size();
            continue;
        }
        mine.push_back(w[i]);
    }
    if (mine.empty()) FailLine(line, w[0] + " has no tokens");
    return mine;
}

// The lines of one key (a voice, "harm" or "ctl") in the section being read.
struct RawLines {
    int firstLine = 0;
    std::vector<std::pair<int, std::string>> tokens;  // (line, token)
};
struct RawPatch {
    std::string key;
    int line = 0;
    int bar = 0;  // from 1
    std::vector<std::string> tokens;
};

struct Reader {
    ScoreSpec score;
    int defaultRows = 64;
    SectionSpec* current = nullptr;
    std::map<std::string, RawLines> lines;  // of the current section, by key
    std::vector<std::string> keysInOrder;
    std::vector<RawPatch> patches;

    // Puts tokens (line, text) on the rows [from, from + span) of key in the current
    // section, replacing what stood there.
    void Place(const std::string& key, int firstLine, const std::vector<std::pair<int, std::string>>& tokens,
               int from, int span)
    {
        SectionSpec& s = *current;
        int n = int(tokens.size());
        if (span % n) {
            std::string what = key == "harm" ? "harmony" : key == "ctl" ? "ctl" : "voice " + key;
            FailLine(firstLine, "section " + s.name + ": " + what + " has " + std::to_string(n) + " steps for " +
                                    std::to_string(span) + " rows");
        }
        int step = span / n;
        auto inside = [&](int row) { return row >= from && row < from + span; };
        if (key == "harm") {
            std::erase_if(s.harmony, [&](const HarmonyStep& h) { return inside(h.row); });
            for (int i = 0; i < n; i++) {
                const auto& [line, t] = tokens[size_t(i)];
                if (t == "." || t == "-") continue;
                HarmonyStep h;
                h.line = line;
                h.row = from + i * step;
                if (!ParseChord(t, &h.chord)) FailLine(line, "section " + s.name + ": bad chord " + t);
                s.harmony.push_back(h);
            }
            std::sort(s.harmony.begin(), s.harmony.end(), [](auto& a, auto& b) { return a.row < b.row; });
        } else if (key == "ctl") {
            std::erase_if(s.control, [&](const ControlStep& c) { return inside(c.row); });
            for (int i = 0; i < n; i++) {
                const auto& [line, t] = tokens[size_t(i)];
                if (t == "." || t == "-") continue;
                ControlStep c;
                c.line = line;
                c.row = from + i * step;
                c.code = t[0];
                if (c.code == 't') c.value = Number(line, t.substr(1), 32, 255);
                else if (c.code == 'f') c.value = Number(line, t.substr(1), 1, 15);
                else FailLine(line, "bad ctl token " + t + " (tN tempo, fN fade)");
                s.control.push_back(c);
            }
            std::sort(s.control.begin(), s.control.end(), [](auto& a, auto& b) { return a.row < b.row; });
        } else {
            const VoiceSpec& voice = *score.FindVoice(key);
            std::vector<Step>& steps = s.voices[key];
            std::erase_if(steps, [&](const Step& st) { return inside(st.row); });
            for (int i = 0; i < n; i++) {
                const auto& [line, t] = tokens[size_t(i)];
                Step st;
                if (!ParseStep(line, t, voice, &st)) continue;
                st.row = from + i * step;
                steps.push_back(st);
            }
            std::stable_sort(steps.begin(), steps.end(), [](auto& a, auto& b) { return a.row < b.row; });
        }
    }

    void CloseSection()
    {
        if (!current) return;
        for (const std::string& key : keysInOrder) {
            const RawLines& raw = lines[key];
            if (key == "harm") current->harmony.clear();
            else if (key == "ctl") current->control.clear();
            else current->voices[key].clear();
            Place(key, raw.firstLine, raw.tokens, 0, current->rows);
        }
        int bar = score.rowsPerBar;
        for (const RawPatch& p : patches) {
            int from = (p.bar - 1) * bar;
            if (from + bar > current->rows)
                FailLine(p.line, "section " + current->name + " has no bar " + std::to_string(p.bar));
            std::vector<std::pair<int, std::string>> tokens;
            for (const std::string& t : p.tokens) tokens.push_back({p.line, t});
            Place(p.key, p.line, tokens, from, bar);
        }
        current = nullptr;
        lines.clear();
        keysInOrder.clear();
        patches.clear();
    }

    void Voice(int line, const std::vector<std::string>& w)
    {
        if (w.size() < 3) FailLine(line, "voice needs a name and an instrument");
        VoiceSpec v;
        v.line = line;
        v.name = w[1];
        if (v.name == "harm" || v.name == "ctl" || v.name == "mix" || v.name.find('.') != std::string::npos ||
            score.FindVoice(v.name))
            FailLine(line, "voice " + v.name + " twice or reserved");
        bool known = std::any_of(score.instruments.begin(), score.instruments.end(),
                                 [&](const InstrumentSpec& i) { return i.name == w[2]; });
        if (!known) FailLine(line, "unknown instrument " + w[2]);
        v.instrument = w[2];
        for (size_t i = 3; i < w.size(); i++) {
            size_t eq = w[i].find('=');
            if (eq == std::string::npos) FailLine(line, "expected key=value: " + w[i]);
            std::string k = w[i].substr(0, eq), val = w[i].substr(eq + 1);
            if (k == "vol") v.volume = Number(line, val, 1, 64);
            else if (k == "pan") v.pan = Number(line, val, 0, 64);
            else if (k == "oct") v.octave = Number(line, val, 0, 8);
            else if (k == "note") v.note = Number(line, val, 12, 107);
            else if (k == "glide") v.glide = Number(line, val, 1, 255);
            else if (k == "chord") v.chord = Number(line, val, 1, 6);
            else if (k == "low") v.low = Number(line, val, 24, 96);
            else if (k == "spread") v.spread = Number(line, val, 0, 32);
            else if (k == "grid") v.grid = Number(line, val, 1, 64);
            else if (k == "human") v.human = Number(line, val, 0, 16);
            else if (k == "hold") v.hold = Number(line, val, 1, 64);
            else if (k == "swell") v.swell = Number(line, val, 1, 9);
            else if (k == "groove") v.groove = Numbers(line, val, 0, 64);
            else if (k == "vib" || k == "sweep" || k == "offset") {
                std::vector<int> pair = Numbers(line, val, 0, 255);
                if (pair.size() != 2) FailLine(line, k + "=A,B takes two numbers");
                if (k == "vib") {
                    v.vibSpeed = Number(line, std::to_string(pair[0]), 1, 15);
                    v.vibDepth = Number(line, std::to_string(pair[1]), 1, 15);
                } else if (k == "sweep") {
                    v.sweepDepth = Number(line, std::to_string(pair[0]), 1, 32);
                    v.sweepBars = Number(line, std::to_string(pair[1]), 1, 64);
                } else {
                    v.offsetLow = pair[0];
                    v.offsetHigh = pair[1];
                    if (v.offsetLow > v.offsetHigh) FailLine(line, "offset=A,B needs A <= B");
                }
            } else if (k == "echo") {
                size_t colon = val.find(':');
                if (colon == std::string::npos) FailLine(line, "echo=VOICE:ROWS");
                v.echoOf = val.substr(0, colon);
                const VoiceSpec* src = score.FindVoice(v.echoOf);
                if (!src) FailLine(line, "echo of unknown voice " + v.echoOf);
                if (!src->echoOf.empty()) FailLine(line, "echo of an echo " + v.echoOf);
                v.chord = src->chord;
                v.echoRows = Number(line, val.substr(colon + 1), 1, 64);
            } else {
                FailLine(line, "unknown voice setting " + k);
            }
        }
        score.voices.push_back(v);
    }

    void Section(int line, const std::vector<std::string>& w)
    {
        CloseSection();
        if (w.size() < 2) FailLine(line, "section needs a name");
        if (score.FindSection(w[1])) FailLine(line, "section " + w[1] + " twice");
        SectionSpec s;
        s.line = line;
        s.name = w[1];
        s.rows = defaultRows;
        for (size_t i = 2; i < w.size(); i++) {
            if (w[i] == ":") {
                if (i + 1 >= w.size()) FailLine(line, "section " + s.name + ": no parent after :");
                const SectionSpec* parent = score.FindSection(w[i + 1]);
                if (!parent) FailLine(line, "unknown section " + w[i + 1]);
                std::string name = s.name;
                s = *parent;
                s.line = line;
                s.name = name;
                i++;
            } else if (w[i].rfind("rows=", 0) == 0) {
                s.rows = Number(line, w[i].substr(5), 8, 200);
            } else if (w[i].rfind("transpose=", 0) == 0) {
                s.transpose = Number(line, w[i].substr(10), -12, 12);
            } else {
                FailLine(line, "bad section setting " + w[i]);
            }
        }
        if (s.rows % score.rowsPerBar) FailLine(line, "section " + s.name + ": its rows are no whole number of bars");
        // What a parent placed past a shorter child's end is dropped.
        for (auto& [name, steps] : s.voices) std::erase_if(steps, [&](const Step& st) { return st.row >= s.rows; });
        std::erase_if(s.harmony, [&](const HarmonyStep& h) { return h.row >= s.rows; });
        std::erase_if(s.control, [&](const ControlStep& c) { return c.row >= s.rows; });
        score.sections.push_back(s);
        current = &score.sections.back();
    }

    void Mix(int line, const std::vector<std::string>& w)
    {
        if (w.size() < 2) FailLine(line, "mix needs VOICE=N");
        for (size_t i = 1; i < w.size(); i++) {
            size_t eq = w[i].find('=');
            if (eq == std::string::npos) FailLine(line, "expected VOICE=N: " + w[i]);
            std::string name = w[i].substr(0, eq);
            if (!score.FindVoice(name)) FailLine(line, "unknown voice " + name);
            current->mix[name] = Number(line, w[i].substr(eq + 1), 0, 64);
        }
    }

    void Notes(int line, const std::vector<std::string>& w)
    {
        std::string key = w[0];
        int bar = 0;
        size_t dot = key.find('.');
        if (dot != std::string::npos) {
            bar = Number(line, key.substr(dot + 1), 1, 64);
            key = key.substr(0, dot);
        }
        if (key != "harm" && key != "ctl") {
            const VoiceSpec* v = score.FindVoice(key);
            if (!v) FailLine(line, "unknown voice " + key);
            if (!v->echoOf.empty()) FailLine(line, "echo voice " + key + " plays its source");
        }
        std::vector<std::string> tokens = Expand(line, w);
        if (bar) {
            patches.push_back({key, line, bar, tokens});
            return;
        }
        auto [it, fresh] = lines.try_emplace(key);
        if (fresh) {
            it->second.firstLine = line;
            keysInOrder.push_back(key);
        }
        for (const std::string& t : tokens) it->second.tokens.push_back({line, t});
    }

    void Line(int line, const std::string& text)
    {
        std::vector<std::string> w = Split(text);
        if (w.empty()) return;
        const std::string& key = w[0];
        auto rest = [&] {
            size_t from = text.find(key) + key.size();
            size_t a = text.find_first_not_of(" \t", from), b = text.find_last_not_of(" \t\r");
            if (a == std::string::npos) FailLine(line, key + " needs a value");
            return text.substr(a, b - a + 1);
        };
        auto one = [&](int low, int high) {
            if (w.size() != 2) FailLine(line, key + " takes one number");
            return Number(line, w[1], low, high);
        };
        if (key == "title") score.title = rest();
        else if (key == "key") score.key = rest();
        else if (key == "tempo") score.tempo = one(32, 255);
        else if (key == "speed") score.speed = one(1, 31);
        else if (key == "rows") defaultRows = one(8, 200);
        else if (key == "bar") {
            if (!score.sections.empty()) FailLine(line, "bar comes before the first section");
            score.rowsPerBar = one(2, 64);
        } else if (key == "swing") {
            if (w.size() != 3) FailLine(line, "swing needs two speeds");
            score.swingA = Number(line, w[1], 1, 31);
            score.swingB = Number(line, w[2], 1, 31);
            score.speed = score.swingA;
        } else if (key == "inst") {
            if (w.size() < 3) FailLine(line, "inst needs a name and a kind");
            InstrumentSpec ins;
            ins.line = line;
            ins.name = w[1];
            ins.kind = w[2];
            for (const InstrumentSpec& other : score.instruments)
                if (other.name == ins.name) FailLine(line, "instrument " + ins.name + " twice");
            for (size_t i = 3; i < w.size(); i++) {
                size_t eq = w[i].find('=');
                if (eq == std::string::npos || eq == 0 || eq + 1 == w[i].size())
                    FailLine(line, "expected key=value: " + w[i]);
                std::string value = w[i].substr(eq + 1);
                char* end = nullptr;
                std::strtod(value.c_str(), &end);
                bool words = w[i].compare(0, eq, "wave") == 0;
                if (!words && *end) FailLine(line, "not a number: " + w[i]);
                ins.settings.values.push_back({w[i].substr(0, eq), value});
            }
            score.instruments.push_back(ins);
        } else if (key == "voice") {
            Voice(line, w);
        } else if (key == "section") {
            Section(line, w);
        } else if (key == "order") {
            if (w.size() < 2) FailLine(line, "order needs sections");
            for (size_t i = 1; i < w.size(); i++) {
                if (!score.FindSection(w[i])) FailLine(line, "unknown section " + w[i]);
                score.order.push_back(w[i]);
                score.orderLines.push_back(line);
            }
        } else if (key == "loop") {
            if (w.size() != 2) FailLine(line, "loop takes a section or none");
            score.loopLine = line;
            score.ends = w[1] == "none";
            score.loop = score.ends ? "" : w[1];
        } else if (!current) {
            FailLine(line, "notes outside a section: " + key);
        } else if (key == "mix") {
            Mix(line, w);
        } else {
            Notes(line, w);
        }
    }
};

}  // namespace

ScoreSpec ParseScore(const std::string& text)
{
    Reader rd;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        lineNo++;
        size_t comment = raw.find(';');
        rd.Line(lineNo, comment == std::string::npos ? raw : raw.substr(0, comment));
    }
    rd.CloseSection();
    ScoreSpec& s = rd.score;
    if (s.order.empty()) throw ScoreError("score has no order");
    if (!s.loop.empty()) {
        if (std::find(s.order.begin(), s.order.end(), s.loop) == s.order.end())
            FailLine(s.loopLine, "loop to " + s.loop + ", which the order does not play");
    }
    return s;
}

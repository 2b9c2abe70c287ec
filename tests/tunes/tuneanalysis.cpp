/*
 * Turns modules and MP3s into interleaved float samples and measures them, and examines the
 * written notes for effects, repetition and velocities. The level functions take the samples that
 * RenderForAnalysis and DecodeMp3 return, two floats to a frame, so times become indices by way of
 * AnalysisRate and a factor of two. MeasureLoop renders for itself and uses the same level
 * functions. CountEffects reads a finished module through libopenmpt, while CheckForm and
 * Velocities work on the Song before it is written. Each function given a module loads it afresh,
 * so no playing position carries over between calls.
 */
#include "tests/tunes/tuneanalysis.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <set>
#include <sstream>

// A positive length plays the module in an endless loop and cuts it there; zero plays it through
// once. When orderTimes is given it receives the start of each order in seconds, beginning with 0
// for the first.
std::vector<float> RenderForAnalysis(const std::vector<uint8_t>& module, double seconds, std::vector<double>* orderTimes)
{
    std::ostringstream log;
    openmpt::module mod(module, log);
    mod.set_repeat_count(seconds > 0 ? -1 : 0);
    std::vector<float> out;
    // The current order is asked for after each block, so the block size is the precision of the
    // times: 128 frames are about 2.9 ms at 44.1 kHz.
    const size_t step = orderTimes ? 128 : 4096;
    std::vector<float> block(2 * step);
    // Without a length the limit is out of reach, and the loop ends when the module yields no more
    // frames.
    size_t wanted = seconds > 0 ? size_t(seconds * AnalysisRate) : SIZE_MAX;
    if (orderTimes) orderTimes->assign(1, 0.0);
    while (out.size() / 2 < wanted) {
        size_t n = mod.read_interleaved_stereo(AnalysisRate, std::min(step, wanted - out.size() / 2), block.data());
        if (n == 0) break;
        out.insert(out.end(), block.begin(), block.begin() + long(2 * n));
        // The number of times held is also the next order awaited: with one entry it waits for
        // order 1. Staying in an order or jumping back therefore adds nothing.
        if (orderTimes && mod.get_current_order() == int(orderTimes->size()))
            orderTimes->push_back(double(out.size() / 2) / AnalysisRate);
    }
    return out;
}

// Decodes the whole MP3 from memory. If the decoder cannot be set up or fed, the result is empty
// and rate, channels and kbps stay 0.
std::vector<float> DecodeMp3(const std::vector<uint8_t>& mp3, long* rate, int* channels, int* kbps)
{
    std::vector<float> out;
    *rate = 0;
    *channels = 0;
    *kbps = 0;
    if (mpg123_init() != MPG123_OK) return out;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return out;
    // Asks for float output, on which the cast of the byte buffer below depends.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT, 0.0);
    if (mpg123_open_feed(mh) != MPG123_OK || mpg123_feed(mh, mp3.data(), mp3.size()) != MPG123_OK) {
        mpg123_delete(mh);
        return out;
    }
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        size_t done = 0;
        int r = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        // The decoder announces a format before the samples in it. Rate, channels and bit rate are
        // taken here, and decoding stops if the samples would not be 32-bit floats.
        if (r == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(mh, rate, channels, &encoding);
            mpg123_frameinfo info;
            if (mpg123_info(mh, &info) == MPG123_OK) *kbps = info.bitrate;
            if (encoding != MPG123_ENC_FLOAT_32) break;
            continue;
        }
        const float* f = reinterpret_cast<const float*>(buffer.data());
        out.insert(out.end(), f, f + done / sizeof(float));
        // Tested after the samples are stored, because the last read can return data along with
        // its closing status. The input was fed in one piece, so a request for more means the end.
        if (r != MPG123_OK) break;
    }
    mpg123_delete(mh);
    return out;
}

// The floor makes silence -240 dB instead of minus infinity. An amplitude of 0.5 gives about -6
// dB.
double Db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-12)); }

double Rms(const std::vector<float>& pcm, double fromSeconds, double toSeconds)
{
    // The time is cut to a whole frame before doubling, so the range starts on a left sample.
    size_t from = std::min(pcm.size(), size_t(std::max(0.0, fromSeconds) * AnalysisRate) * 2);
    // An end beyond 1e8 seconds means the end of the samples and skips a conversion that could
    // overflow. An empty range gives 0.
    size_t to = std::min(pcm.size(), toSeconds > 1e8 ? pcm.size() : size_t(toSeconds * AnalysisRate) * 2);
    double sum = 0;
    for (size_t i = from; i < to; i++) sum += double(pcm[i]) * pcm[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

double Peak(const std::vector<float>& pcm)
{
    float peak = 0;
    for (float v : pcm) peak = std::max(peak, std::fabs(v));
    return peak;
}

// Looks at 10 ms windows and returns the longest unbroken run of quiet ones in seconds: 25 in a
// row give 0.25. A remainder shorter than a window is not examined.
double LongestSilence(const std::vector<float>& pcm)
{
    size_t window = size_t(AnalysisRate / 100) * 2;
    int run = 0, longest = 0;
    for (size_t at = 0; at + window <= pcm.size(); at += window) {
        float peak = 0;
        for (size_t i = at; i < at + window; i++) peak = std::max(peak, std::fabs(pcm[i]));
        // Quiet means that no sample of either channel reaches 0.001, which is -60 dB.
        run = peak < 0.001f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest / 100.0;
}

double SideToMidDb(const std::vector<float>& pcm)
{
    double mid = 0, side = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        double m = (pcm[i] + pcm[i + 1]) / 2, s = (pcm[i] - pcm[i + 1]) / 2;
        mid += m * m;
        side += s * s;
    }
    return 10.0 * std::log10(std::max(side, 1e-24) / std::max(mid, 1e-24));
}

// Played from the start rather than from a seek, which would leave out the notes that
// were struck before the point sought and so make the first seconds too quiet.
LoopSeam MeasureLoop(const std::vector<uint8_t>& module)
{
    LoopSeam seam;
    std::ostringstream log;
    openmpt::module mod(module, log);
    // The length of one pass, which marks where the loop falls in the endless rendering below.
    seam.seconds = mod.get_duration_seconds();
    mod.set_repeat_count(-1);
    std::vector<float> pcm;
    std::vector<float> block(2 * 4096);
    // Two seconds past the end of the pass, the stretch that is compared with the two seconds
    // before it.
    size_t wanted = size_t((seam.seconds + 2.0) * AnalysisRate);
    while (pcm.size() / 2 < wanted) {
        size_t n = mod.read_interleaved_stereo(AnalysisRate, std::min<size_t>(4096, wanted - pcm.size() / 2), block.data());
        if (n == 0) break;
        pcm.insert(pcm.end(), block.begin(), block.begin() + long(2 * n));
    }
    // The order being played two seconds after the jump.
    seam.loopOrder = mod.get_current_order();
    // Positive when the music gets louder at the loop: -20 dB before and -18 dB after give +2.
    seam.stepDb = Db(Rms(pcm, seam.seconds, seam.seconds + 2.0)) - Db(Rms(pcm, seam.seconds - 2.0, seam.seconds));
    return seam;
}

namespace {

// The patterns in playing order, once each order.
std::vector<int> PlayedPatterns(const openmpt::module& mod)
{
    std::vector<int> out;
    for (int o = 0; o < mod.get_num_orders(); o++) {
        // Entries that stand for no pattern, such as skip and end markers, are dropped by the
        // range test.
        int p = mod.get_order_pattern(o);
        if (p >= 0 && p < mod.get_num_patterns()) out.push_back(p);
    }
    return out;
}

// Tells commands that steer the song, such as speed, tempo, jumps and global volume, from those
// that shape a note. The letters depend on the format: D breaks the pattern in XM but slides the
// volume in IT. Types other than "xm" use the IT set.
bool RowWide(const std::string& type, char letter)
{
    static const std::string it = "ABCTVW", xm = "FBDGH";
    return (type == "xm" ? xm : it).find(letter) != std::string::npos;
}

}  // namespace

// Counts a note once however many effects it has, following it from its strike to the next note or
// note-off in its channel. A note struck in row 0, bent in row 3 and released in row 8 adds one to
// notes and one to withEffect.
EffectCount CountEffects(const std::vector<uint8_t>& module)
{
    std::ostringstream log;
    openmpt::module mod(module, log);
    std::string type = mod.get_metadata("type");
    EffectCount count;
    int channels = mod.get_num_channels();
    std::vector<int> open(size_t(channels), 0);  // 1: a note sounds without an effect yet, 2: with one
    auto close = [&](int ch) {
        if (open[size_t(ch)] == 2) count.withEffect++;
        open[size_t(ch)] = 0;
    };
    // A pattern used by several orders is counted each time, and a note may sound on from one
    // pattern into the next.
    for (int p : PlayedPatterns(mod)) {
        for (int r = 0; r < mod.get_pattern_num_rows(p); r++) {
            for (int ch = 0; ch < channels; ch++) {
                int note = mod.get_pattern_row_channel_command(p, r, ch, openmpt::module::command_note);
                int effect = mod.get_pattern_row_channel_command(p, r, ch, openmpt::module::command_effect);
                int volfx = mod.get_pattern_row_channel_command(p, r, ch, openmpt::module::command_volumeffect);
                std::string volText = mod.format_pattern_row_channel_command(p, r, ch, openmpt::module::command_volumeffect);
                std::string fxText = mod.format_pattern_row_channel_command(p, r, ch, openmpt::module::command_effect);
                bool hasEffect = effect != 0 && !fxText.empty() && !RowWide(type, fxText[0]);
                // The volume column's own volume ("v") is a velocity, not an effect.
                bool setsVolume = volfx != 0 && !volText.empty() && volText[0] == 'v';
                bool volumeEffect = volfx != 0 && !setsVolume;
                // 1 to 120 are pitches; other nonzero values, such as note-off and note cut, end
                // the sounding note without starting one.
                if (note >= 1 && note <= 120) {
                    close(ch);
                    count.notes++;
                    open[size_t(ch)] = 1;
                    if (!setsVolume) count.withoutVolume++;
                } else if (note != 0) {
                    close(ch);
                }
                // Comes after the note is handled, so an effect in the row of a strike belongs to
                // the new note. An effect in a channel where nothing sounds is ignored.
                if ((hasEffect || volumeEffect) && open[size_t(ch)]) open[size_t(ch)] = 2;
            }
        }
    }
    // Notes still sounding at the end have not been tallied yet.
    for (int ch = 0; ch < channels; ch++) close(ch);
    return count;
}

// Measures how much the song repeats itself by turning each bar into text and comparing the texts.
// The control channels, which follow the voices, are left out.
FormCheck CheckForm(const Song& song)
{
    FormCheck form;
    const int bar = song.rowsPerBar;
    const int voiceChannels = song.channels - song.controlChannels;
    std::vector<bool> drum(size_t(voiceChannels), false);
    // A channel is a drum channel when every instrument it plays is a drum.
    std::vector<int> seen(size_t(voiceChannels), 0);
    for (const Pattern& p : song.patterns)
        for (int r = 0; r < p.rows; r++)
            for (int ch = 0; ch < voiceChannels; ch++) {
                // Instrument numbers start at 1 and 0 means none, hence the test before the index
                // is reduced by one.
                int ins = CellAt(p, song.channels, r, ch).instrument;
                if (!ins) continue;
                bool isDrum = song.instruments[size_t(ins - 1)].drum;
                // Bit 1 records a drum and bit 2 anything else, so a channel with both ends at 3
                // and a silent one at 0; neither counts as a drum channel.
                seen[size_t(ch)] |= isDrum ? 1 : 2;
            }
    for (int ch = 0; ch < voiceChannels; ch++) drum[size_t(ch)] = seen[size_t(ch)] == 1;

    // Every bar as text: all of it, and its drum hits alone.
    std::vector<std::string> bars, drums;
    for (int order : song.orders) {
        const Pattern& p = song.patterns[size_t(order)];
        // Rows after the last full bar are left out: 70 rows with 16 to the bar give four bars.
        for (int start = 0; start + bar <= p.rows; start += bar) {
            std::ostringstream all, hits;
            for (int r = start; r < start + bar; r++)
                for (int ch = 0; ch < voiceChannels; ch++) {
                    const Cell& c = CellAt(p, song.channels, r, ch);
                    all << c.note << ',' << c.instrument << ',' << c.volume << ',' << c.volumeSlide << ','
                        << int(c.effect) << ',' << c.param << ';';
                    // Rows are counted from the start of the bar, so the same rhythm gives the
                    // same text wherever the bar stands.
                    if (drum[size_t(ch)] && c.instrument) hits << r - start << ':' << c.instrument << ';';
                }
            bars.push_back(all.str());
            drums.push_back(hits.str());
        }
    }
    form.bars = int(bars.size());
    // 8-bar stretches starting at every bar, compared with the ones 8, 16, ... bars on.
    for (size_t start = 0; start + 8 <= bars.size(); start++) {
        // Counts the stretch itself, so 1 means no repeat. With 24 equal bars, start 0 matches at
        // 8 and at 16 and gives 3.
        int alike = 1;
        for (size_t next = start + 8; next + 8 <= bars.size(); next += 8) {
            if (!std::equal(bars.begin() + long(start), bars.begin() + long(start + 8), bars.begin() + long(next))) break;
            alike++;
        }
        form.longestUnchanged = std::max(form.longestUnchanged, alike);
    }
    std::set<std::string> distinct;
    int run = 0;
    for (size_t i = 0; i < drums.size(); i++) {
        // A bar without drum hits breaks the run and is not counted as a pattern of its own.
        if (drums[i].empty()) {
            run = 0;
            continue;
        }
        distinct.insert(drums[i]);
        // Drum bars A A B B B give runs of 1, 2, 1, 2, 3: the longest is 3, with two distinct
        // bars.
        run = i > 0 && drums[i] == drums[i - 1] ? run + 1 : 1;
        form.longestDrumRun = std::max(form.longestDrumRun, run);
    }
    form.drumBars = int(distinct.size());
    return form;
}

// Collects the volumes written for instruments of one kind, order by order, so a pattern played
// twice contributes twice. Cells without an instrument are passed over before the lookup, and a
// negative volume is taken as none given.
std::vector<int> Velocities(const Song& song, const std::string& kind)
{
    std::vector<int> out;
    for (int order : song.orders) {
        const Pattern& p = song.patterns[size_t(order)];
        for (const Cell& c : p.cells)
            if (c.instrument && song.instruments[size_t(c.instrument - 1)].kind == kind && c.volume >= 0)
                out.push_back(c.volume);
    }
    return out;
}

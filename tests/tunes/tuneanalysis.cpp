/*
 * Measures finished pieces in two ways: by the sound, rendered by libopenmpt or decoded by mpg123,
 * and by the notes, read from the module or the Song. The sound passes through as interleaved
 * stereo floats at AnalysisRate, so a position in seconds becomes a frame index and twice that a
 * sample index. The spectral figures build on one another: PlayPastTheLoop gives sound and bar
 * times, ThirdOctaveFrames turns that sound into band powers, and NewWindowShare and MeasureJoin
 * compare stretches of them. Those two therefore need frames made from the same playback whose
 * times they are given. The one state shared between calls that changes is the lock around FFTW's
 * planner, so pieces can be measured on several threads.
 */
#include "tests/tunes/tuneanalysis.h"

#include <fftw3.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

// With seconds above 0 the module repeats without end and the sound is cut at that length;
// otherwise it plays once and stops where libopenmpt returns no more frames. With orderTimes,
// entry i becomes the time at which order i was first seen, which counts on orders being entered
// one after another.
std::vector<float> RenderForAnalysis(const std::vector<uint8_t>& module, double seconds, std::vector<double>* orderTimes)
{
    std::ostringstream log;
    openmpt::module mod(module, log);
    mod.set_repeat_count(seconds > 0 ? -1 : 0);
    std::vector<float> out;
    // The current order can only be asked between reads, so the block size sets how exact the
    // times are: 128 frames are about 3 ms at 44.1 kHz. Without times to take, larger blocks need
    // fewer calls.
    const size_t step = orderTimes ? 128 : 4096;
    std::vector<float> block(2 * step);
    size_t wanted = seconds > 0 ? size_t(seconds * AnalysisRate) : SIZE_MAX;
    if (orderTimes) orderTimes->assign(1, 0.0);
    while (out.size() / 2 < wanted) {
        size_t n = mod.read_interleaved_stereo(AnalysisRate, std::min(step, wanted - out.size() / 2), block.data());
        if (n == 0) break;
        out.insert(out.end(), block.begin(), block.begin() + long(2 * n));
        // The list's size is the number of the next order awaited, so an order that plays again
        // after a loop adds nothing. The time is that of the block's end, at most one block late.
        if (orderTimes && mod.get_current_order() == int(orderTimes->size()))
            orderTimes->push_back(double(out.size() / 2) / AnalysisRate);
    }
    return out;
}

// Returns the samples as mpg123 gives them, in the file's own rate and channel count. On a failure
// to set up, the result is empty and rate, channels and kbps are 0.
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
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT, 0.0);
    // The entire file is handed over at once, so when a later read asks for more input, that is
    // the end of the data and not a reason to feed again.
    if (mpg123_open_feed(mh) != MPG123_OK || mpg123_feed(mh, mp3.data(), mp3.size()) != MPG123_OK) {
        mpg123_delete(mh);
        return out;
    }
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        size_t done = 0;
        int r = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        // mpg123 announces the format before the first samples and stops the read there, so the
        // loop goes on afterwards. The encoding is checked because the bytes are taken as 32-bit
        // floats below.
        if (r == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(mh, rate, channels, &encoding);
            mpg123_frameinfo info;
            if (mpg123_info(mh, &info) == MPG123_OK) *kbps = info.bitrate;
            if (encoding != MPG123_ENC_FLOAT_32) break;
            continue;
        }
        const float* f = reinterpret_cast<const float*>(buffer.data());
        // The samples are added before the result is looked at, since the read that reports the
        // end can still have delivered some.
        out.insert(out.end(), f, f + done / sizeof(float));
        if (r != MPG123_OK) break;
    }
    mpg123_delete(mh);
    return out;
}

// An amplitude of 1 is 0 dB and 0.5 is about -6 dB. The lower bound turns silence into -240 dB,
// where the logarithm of 0 would give minus infinity.
double Db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-12)); }

// Both ends are turned into whole frames before doubling, so the range starts on a left sample,
// and both are held to the length of the sound. An empty range gives 0.
double Rms(const std::vector<float>& pcm, double fromSeconds, double toSeconds)
{
    size_t from = std::min(pcm.size(), size_t(std::max(0.0, fromSeconds) * AnalysisRate) * 2);
    // An end beyond 1e8 seconds stands for the end of the sound. It is tested before the
    // multiplication because converting a double too large for size_t is undefined.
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

// Counts windows of 10 ms (441 frames at 44.1 kHz) whose peak stays under 0.001, which is -60 dB.
// 25 such windows in a row give 0.25 s; one louder sample starts the count again, and a last part
// shorter than a window is not looked at.
double LongestSilence(const std::vector<float>& pcm)
{
    size_t window = size_t(AnalysisRate / 100) * 2;
    int run = 0, longest = 0;
    for (size_t at = 0; at + window <= pcm.size(); at += window) {
        float peak = 0;
        for (size_t i = at; i < at + window; i++) peak = std::max(peak, std::fabs(pcm[i]));
        run = peak < 0.001f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest / 100.0;
}

// Sums the energy of half the sum and half the difference of the channels, hence 10 and not 20
// before the logarithm. A sound in one channel only gives 0 dB, equal channels a very low figure,
// and complete silence 0 dB through the two lower bounds.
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
    seam.seconds = mod.get_duration_seconds();
    mod.set_repeat_count(-1);
    std::vector<float> pcm;
    std::vector<float> block(2 * 4096);
    size_t wanted = size_t((seam.seconds + 2.0) * AnalysisRate);
    while (pcm.size() / 2 < wanted) {
        size_t n = mod.read_interleaved_stereo(AnalysisRate, std::min<size_t>(4096, wanted - pcm.size() / 2), block.data());
        if (n == 0) break;
        pcm.insert(pcm.end(), block.begin(), block.begin() + long(2 * n));
    }
    // This is the order playing two seconds after the jump back, so it is the loop's target as
    // long as that order lasts longer than that.
    seam.loopOrder = mod.get_current_order();
    // Positive when the music is louder after the jump: -20 dB in the last two seconds and -18.5
    // dB in the next two give +1.5.
    seam.stepDb = Db(Rms(pcm, seam.seconds, seam.seconds + 2.0)) - Db(Rms(pcm, seam.seconds - 2.0, seam.seconds));
    return seam;
}

namespace {

// The patterns in playing order, once each order.
std::vector<int> PlayedPatterns(const openmpt::module& mod)
{
    std::vector<int> out;
    for (int o = 0; o < mod.get_num_orders(); o++) {
        // An order list can also hold markers that skip or stop; these are no patterns, and the
        // range check drops them. A pattern named by several orders is listed several times.
        int p = mod.get_order_pattern(o);
        if (p >= 0 && p < mod.get_num_patterns()) out.push_back(p);
    }
    return out;
}

// Tells the effects that steer the whole song (speed, tempo, jumps, global volume) from those that
// shape one channel's note. The letters differ by format: in IT a T sets the tempo, while XM does
// it with F.
bool RowWide(const std::string& type, char letter)
{
    static const std::string it = "ABCTVW", xm = "FBDGH";
    return (type == "xm" ? xm : it).find(letter) != std::string::npos;
}

}  // namespace

// Follows each channel through the played patterns and counts a note once as having an effect,
// however many rows carry one until the next note or note end. A note at row 0 with vibrato on
// rows 4 and 5 and a note-off at row 8 adds one to notes and one to withEffect. Notes stay open
// across pattern boundaries, and a pattern played twice counts twice.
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
                // Values 1 to 120 are pitches; other values but 0 end the note (off, cut, fade).
                // Either way the channel's earlier note is settled first, or its effect would be
                // lost or credited to the new one.
                if (note >= 1 && note <= 120) {
                    close(ch);
                    count.notes++;
                    open[size_t(ch)] = 1;
                    if (!setsVolume) count.withoutVolume++;
                } else if (note != 0) {
                    close(ch);
                }
                // Done after the note is handled, so an effect on a note's own row belongs to that
                // note. An effect on a channel with no open note is not counted.
                if ((hasEffect || volumeEffect) && open[size_t(ch)]) open[size_t(ch)] = 2;
            }
        }
    }
    // Notes still sounding at the end have had nothing to close them.
    for (int ch = 0; ch < channels; ch++) close(ch);
    return count;
}

// Works on the score, not on sound: it spells every played bar as text and then compares strings.
// The control channels come after the voices and are left out, so a change made only there does
// not make a bar different.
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
                // Instruments are numbered from 1, with 0 for a cell that names none, hence the
                // minus one at the lookup.
                int ins = CellAt(p, song.channels, r, ch).instrument;
                if (!ins) continue;
                bool isDrum = song.instruments[size_t(ins - 1)].drum;
                // Bit 1 stands for a drum seen, bit 2 for another instrument. Only a channel that
                // ends at exactly 1 is a drum channel; 3 is mixed and 0 unused.
                seen[size_t(ch)] |= isDrum ? 1 : 2;
            }
    for (int ch = 0; ch < voiceChannels; ch++) drum[size_t(ch)] = seen[size_t(ch)] == 1;

    // Every bar as text: all of it, and its drum hits alone.
    std::vector<std::string> bars, drums;
    for (int order : song.orders) {
        const Pattern& p = song.patterns[size_t(order)];
        // Only whole bars are taken; rows left over at a pattern's end are dropped.
        for (int start = 0; start + bar <= p.rows; start += bar) {
            std::ostringstream all, hits;
            for (int r = start; r < start + bar; r++)
                for (int ch = 0; ch < voiceChannels; ch++) {
                    const Cell& c = CellAt(p, song.channels, r, ch);
                    all << c.note << ',' << c.instrument << ',' << c.volume << ',' << c.volumeSlide << ','
                        << int(c.effect) << ',' << c.param << ';';
                    // Only the row within the bar and the instrument are kept, so bars that differ
                    // just in drum velocities count as the same drum bar.
                    if (drum[size_t(ch)] && c.instrument) hits << r - start << ':' << c.instrument << ';';
                }
            bars.push_back(all.str());
            drums.push_back(hits.str());
        }
    }
    form.bars = int(bars.size());
    // 8-bar stretches starting at every bar, compared with the ones 8, 16, ... bars on.
    for (size_t start = 0; start + 8 <= bars.size(); start++) {
        // Counts the stretch itself as the first: if bars 0 to 7 return as 8 to 15 and 16 to 23
        // and then change, the result is 3.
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
        // A bar without drums is neither a distinct drum bar nor part of a run: bars A, A, empty,
        // A give runs of 1, 2, 0, 1, so the longest is 2.
        if (drums[i].empty()) {
            run = 0;
            continue;
        }
        distinct.insert(drums[i]);
        run = i > 0 && drums[i] == drums[i - 1] ? run + 1 : 1;
        form.longestDrumRun = std::max(form.longestDrumRun, run);
    }
    form.drumBars = int(distinct.size());
    return form;
}

// Walks the orders, not the patterns, so a pattern's velocities weigh as often as it is played. A
// negative volume marks a cell that sets none and is left out.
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

// Plays one pass and afterSeconds more in small blocks, noting each bar's start on the way.
// rowsPerBar must not be 0.
Playback PlayPastTheLoop(const std::vector<uint8_t>& module, int rowsPerBar, double afterSeconds)
{
    Playback play;
    std::ostringstream log;
    openmpt::module mod(module, log);
    // A first value, which also fixes how much to play; the time of the jump seen below replaces
    // it. If the loop returns to the order it leaves, no lower order is ever seen and this value
    // stays.
    play.passSeconds = mod.get_duration_seconds();
    mod.set_repeat_count(-1);
    const size_t step = 128;
    std::vector<float> block(2 * step);
    size_t wanted = size_t((play.passSeconds + afterSeconds) * AnalysisRate);
    int order = -1, row = -1;
    bool jumped = false;
    while (play.pcm.size() / 2 < wanted) {
        // The position before a block is the row that the block's first sample plays.
        int o = mod.get_current_order(), r = mod.get_current_row();
        double now = double(play.pcm.size() / 2) / AnalysisRate;
        // Several blocks fall within one row, so a bar is noted only when the position has
        // changed.
        if ((o != order || r != row) && r % rowsPerBar == 0) play.bars.push_back(now);
        // Orders only ever go forward, but at the jump back.
        if (!jumped && order >= 0 && o < order) {
            play.loopOrder = o;
            // Taken from the same clock as the bar times, so the bar that starts at the jump has
            // exactly this time.
            play.passSeconds = now;
            jumped = true;
        }
        order = o;
        row = r;
        size_t n = mod.read_interleaved_stereo(AnalysisRate, std::min(step, wanted - play.pcm.size() / 2), block.data());
        if (n == 0) break;
        play.pcm.insert(play.pcm.end(), block.begin(), block.begin() + long(2 * n));
    }
    return play;
}

namespace {

// At 44.1 kHz a frame is about 93 ms long and its bins are about 10.8 Hz apart. Frames overlap by
// half, so sound that the window fades out at one frame's edge is in the middle of the next.
constexpr int FftSize = 4096;
constexpr int FftHop = 2048;
// FFTW's planner is not safe to call from several threads at once; running a plan is.
std::mutex PlannerLock;

// Calls frame(power) for every frame of the mono mix: power[k] is the power of bin k
// (k = 0 to FftSize / 2, AnalysisRate / FftSize Hz apart) under a Hann window.
template <typename Frame>
void ForEachPowerSpectrum(const std::vector<float>& pcm, Frame frame)
{
    double* in = fftw_alloc_real(FftSize);
    fftw_complex* out = fftw_alloc_complex(FftSize / 2 + 1);
    fftw_plan plan;
    {
        std::lock_guard<std::mutex> hold(PlannerLock);
        // FFTW_ESTIMATE plans without running trial transforms. The plan is tied to these two
        // buffers, so every frame is written into the same input.
        plan = fftw_plan_dft_r2c_1d(FftSize, in, out, FFTW_ESTIMATE);
    }
    std::vector<double> window(FftSize), power(FftSize / 2 + 1);
    for (int i = 0; i < FftSize; i++) window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / FftSize);
    const size_t frames = pcm.size() / 2;
    // Frames that would run past the end are not padded but left out, so a sound shorter than 4096
    // frames gives no call at all.
    for (size_t start = 0; start + FftSize <= frames; start += FftHop) {
        for (int i = 0; i < FftSize; i++) {
            size_t at = 2 * (start + size_t(i));
            in[i] = 0.5 * (double(pcm[at]) + pcm[at + 1]) * window[size_t(i)];
        }
        fftw_execute(plan);
        for (int k = 0; k <= FftSize / 2; k++) power[size_t(k)] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
        // The vector is overwritten by the next frame, so the callee must copy what it wants to
        // keep.
        frame(power);
    }
    {
        std::lock_guard<std::mutex> hold(PlannerLock);
        fftw_destroy_plan(plan);
    }
    fftw_free(in);
    fftw_free(out);
}

constexpr double BinHz = double(AnalysisRate) / FftSize;

// Band k reaches from edge k to edge k + 1, three bands to the octave: edge 0 is 20 Hz, edge 3 is
// 40 Hz and edge 6 is 80 Hz.
double BandEdgeHz(int k) { return 20.0 * std::pow(2.0, k / 3.0); }

// Interpolates between sorted neighbours, with p from 0 to 1: for 0, 10, 20 and p = 0.95 the
// position is 1.9, which gives 19. The vector is taken by value because it is sorted.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    double at = p * double(v.size() - 1);
    size_t i = size_t(at);
    double f = at - double(i);
    return i + 1 < v.size() ? v[i] + (v[i + 1] - v[i]) * f : v[i];
}

// The average distance in dB over the bands from `from` up to but not including `to`, which must
// be larger. Levels -20 and -30 against -23 and -29 give 2.
double MeanDifference(const std::vector<double>& a, const std::vector<double>& b, size_t from, size_t to)
{
    double sum = 0;
    for (size_t k = from; k < to; k++) sum += std::fabs(a[k] - b[k]);
    return sum / double(to - from);
}

// Levels no further than `range` dB under the loudest: quieter bands are not heard
// beside it, and their level in dB would only add noise.
void Floor(std::vector<double>& levels, double range)
{
    double loudest = *std::max_element(levels.begin(), levels.end());
    // With the loudest band at -10 dB and a range of 60, a band at -95 is raised to -70.
    for (double& v : levels) v = std::max(v, loudest - range);
}

}  // namespace

BandFrames ThirdOctaveFrames(const std::vector<float>& pcm)
{
    BandFrames frames;
    frames.hopSeconds = double(FftHop) / AnalysisRate;
    // Looked up once per bin and frame, so the edges are worked out only here. Bins outside the
    // bands keep -1. The lowest bands are narrower than the bin spacing allows for: 25.2 to 31.7
    // Hz holds no bin at 44.1 kHz, so its power is 0.
    std::vector<int> bandOf(FftSize / 2 + 1, -1);
    for (int k = 0; k <= FftSize / 2; k++) {
        double hz = k * BinHz;
        for (int b = 0; b < ThirdOctaveBands; b++)
            if (hz >= BandEdgeHz(b) && hz < BandEdgeHz(b + 1)) bandOf[size_t(k)] = b;
    }
    ForEachPowerSpectrum(pcm, [&](const std::vector<double>& power) {
        std::vector<double> bands(ThirdOctaveBands, 0.0);
        for (size_t k = 0; k < power.size(); k++)
            if (bandOf[k] >= 0) bands[size_t(bandOf[k])] += power[k];
        frames.power.push_back(std::move(bands));
    });
    return frames;
}

// Averages the power of the frames first and takes dB last. A group of 3 merges third-octaves into
// octaves; bands that do not fill a last group are dropped.
std::vector<double> BandLevelsDb(const BandFrames& frames, double from, double to, int group)
{
    std::vector<double> sum(size_t(ThirdOctaveBands / group), 0.0);
    int count = 0;
    for (size_t f = 0; f < frames.power.size(); f++) {
        double start = double(f) * FftHop / AnalysisRate, end = (double(f) * FftHop + FftSize) / AnalysisRate;
        // Only frames wholly inside the stretch count, so neighbouring stretches share no sound: 0
        // to 2 s takes frames 0 to 41, and 2 to 4 s begins with frame 44. The small margin absorbs
        // rounding in the times.
        if (start < from - 1e-9 || end > to + 1e-9) continue;
        for (int b = 0; b < ThirdOctaveBands; b++)
            if (b / group < int(sum.size())) sum[size_t(b / group)] += frames.power[f][size_t(b)];
        count++;
    }
    std::vector<double> levels(sum.size());
    // A stretch too short to hold a frame divides by 1 and comes out at -200 dB.
    for (size_t b = 0; b < sum.size(); b++) levels[b] = 10.0 * std::log10(std::max(sum[b] / std::max(count, 1), 1e-20));
    return levels;
}

double NewWindowShare(const BandFrames& frames, double passSeconds)
{
    // Bands 3 to 28: 40 Hz to 16 kHz.
    const size_t from = 3, to = 29;
    std::vector<std::vector<double>> seen;
    int fresh = 0;
    // The first window has nothing before it and is new; a last one shorter than 2 s is left out.
    // Windows that sound like A, B, A, B give 0.5.
    for (double t = 0; t + 2.0 <= passSeconds; t += 2.0) {
        std::vector<double> levels = BandLevelsDb(frames, t, t + 2.0);
        Floor(levels, 60.0);
        bool alike = false;
        for (const std::vector<double>& earlier : seen) alike |= MeanDifference(levels, earlier, from, to) <= NewWindowDb;
        fresh += !alike;
        // Kept even when it was alike, so later windows are compared with all that came before,
        // not only with the new ones.
        seen.push_back(std::move(levels));
    }
    return seen.empty() ? 0.0 : double(fresh) / double(seen.size());
}

// Uses the bars that end within the first pass; the 0.01 s lets in the bar that ends right at the
// jump. Taking percentiles keeps one odd bar in a long piece from setting the range.
double BarLevelRangeDb(const Playback& play)
{
    std::vector<double> levels;
    for (size_t i = 0; i + 1 < play.bars.size() && play.bars[i + 1] <= play.passSeconds + 0.01; i++)
        levels.push_back(Db(Rms(play.pcm, play.bars[i], play.bars[i + 1])));
    return Percentile(levels, 0.95) - Percentile(levels, 0.05);
}

JoinStep MeasureJoin(const Playback& play, const BandFrames& frames)
{
    // Octaves 1 to 9: 40 Hz to 20.5 kHz.
    std::vector<std::vector<double>> bars;
    size_t joinBar = 0;
    for (size_t i = 0; i + 1 < play.bars.size(); i++) {
        std::vector<double> levels = BandLevelsDb(frames, play.bars[i], play.bars[i + 1], 3);
        Floor(levels, 60.0);
        // Ends as the index of the first bar after the jump: with 2 s bars and a pass of 64 s, bar
        // 31 starts at 62 s and is the last to pass, so joinBar is 32.
        if (play.bars[i] < play.passSeconds - 0.01) joinBar = i + 1;
        bars.push_back(std::move(levels));
    }
    JoinStep step;
    std::vector<double> neighbours;
    // Pairs inside the first pass only, so the join itself does not enter the figure it is
    // compared with.
    for (size_t i = 0; i + 1 < joinBar && i + 1 < bars.size(); i++)
        neighbours.push_back(MeanDifference(bars[i], bars[i + 1], 1, bars[i].size()));
    step.neighbours90 = Percentile(neighbours, 0.9);
    // Needs a complete bar after the jump; without one, join keeps its initial value.
    if (joinBar > 0 && joinBar < bars.size())
        step.join = MeanDifference(bars[joinBar - 1], bars[joinBar], 1, bars[joinBar].size());
    return step;
}

SpectralBalance MeasureBalance(const std::vector<float>& pcm)
{
    double total = 0, weighted = 0, low = 0, high = 0;
    ForEachPowerSpectrum(pcm, [&](const std::vector<double>& power) {
        // Bin 0 is the constant offset, not a tone, and is left out of the total too. Equal power
        // at 100 and 300 Hz would put the centroid at 200.
        for (size_t k = 1; k < power.size(); k++) {
            double hz = double(k) * BinHz;
            total += power[k];
            weighted += power[k] * hz;
            if (hz < 120) low += power[k];
            if (hz >= 6000) high += power[k];
        }
    });
    SpectralBalance balance;
    // Silence has no balance to divide out, so the fields keep their initial values.
    if (total > 0) {
        balance.centroidHz = weighted / total;
        balance.below120 = low / total;
        balance.above6k = high / total;
    }
    return balance;
}


// Goes by the exact kind alone; with another kind, tune_report prints no loop length for the
// instrument.
bool IsSustained(const Instrument& instrument)
{
    const std::string& k = instrument.kind;
    return k == "pad" || k == "strings" || k == "keys" || k == "organ";
}

// The length when played at c5rate: 44100 sample points at a rate of 22050 last 2 s, and a higher
// note runs through them faster. An end not after the start means no loop and gives 0.
double LoopSeconds(const Instrument& instrument)
{
    return instrument.loopEnd > instrument.loopStart ? (instrument.loopEnd - instrument.loopStart) / instrument.c5rate
                                                     : 0.0;
}

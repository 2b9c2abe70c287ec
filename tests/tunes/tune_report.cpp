// tune_report OUTDIR [FILE ...]: makes the disk's pieces (all, or the ones named, e.g.
// tune03.it), writes each as OUTDIR/NAME.wav (16-bit stereo, 44.1 kHz, the MP3 as the
// disk decodes it) and prints what can be measured of it: length, tempo, key, its form
// with the time of each section, the share of notes with an effect, the drum bars,
// levels, stereo width and the level step at the loop.
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tests/tunes/tuneanalysis.h"

namespace {

bool WriteWav(const std::string& path, const std::vector<float>& pcm)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
    uint32_t bytes = uint32_t(pcm.size() * 2);
    fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(AnalysisRate);
    u32(AnalysisRate * 4);
    u16(4);
    u16(16);
    fwrite("data", 1, 4, f);
    u32(bytes);
    for (float v : pcm) {
        long s = std::lround(std::fmax(-1.0, std::fmin(1.0, double(v))) * 32767.0);
        u16(uint16_t(int16_t(s)));
    }
    return fclose(f) == 0;
}

std::string Clock(double seconds)
{
    char text[64];
    long tenths = std::lround(seconds * 10);
    snprintf(text, sizeof(text), "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

// printf into a string, so that pieces made on several threads print in order.
void Add(std::string* out, const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    *out += text;
}

// The report of one piece, its WAV written into dir; false if that cannot be written.
bool Report(const Score& score, const std::string& dir, std::string* out, double* seconds)
{
    Song song = ReadScore(score.text);
    bool mp3 = score.file.ends_with(".mp3"), xm = score.file.ends_with(".xm");
    OutputFile made = MakePiece(score);
    // The module as the writer makes it, for the pattern counts (the MP3's too).
    std::vector<uint8_t> module = xm ? WriteXm(song) : WriteIt(song);
    std::vector<double> times;
    std::vector<float> pcm = RenderForAnalysis(mp3 ? module : made.bytes, 0, &times);
    if (mp3) {
        long rate = 0;
        int channels = 0, kbps = 0;
        pcm = DecodeMp3(made.bytes, &rate, &channels, &kbps);
    }
    *seconds = pcm.size() / 2.0 / AnalysisRate;
    Add(out, "%s \"%s\": %s, %d BPM, %s\n", score.file.c_str(), song.title.c_str(), Clock(*seconds).c_str(),
        song.tempo, song.key.c_str());
    Add(out, "  form:");
    for (size_t i = 0; i < song.parts.size() && i < times.size(); i++)
        Add(out, " %s %s%s", Clock(times[i]).c_str(), song.parts[i].name.c_str(),
            int(i) == song.loopOrder ? " (loop)" : "");
    Add(out, "\n  dB by section:");
    for (size_t i = 0; i < times.size(); i++) {
        double end = i + 1 < times.size() ? times[i + 1] : *seconds;
        Add(out, " %.0f", Db(Rms(pcm, times[i], end)));
    }
    EffectCount fx = CountEffects(module);
    FormCheck form = CheckForm(song);
    Add(out, "\n  effects on %.1f %% of %d notes; %d bars, longest unchanged %d x 8 bars; %d distinct drum bars, "
             "longest run %d\n",
        100.0 * fx.Share(), fx.notes, form.bars, form.longestUnchanged, form.drumBars, form.longestDrumRun);
    Add(out, "  RMS %.1f dB, peak %.1f dB, side %.1f dB under mid", Db(Rms(pcm)), Db(Peak(pcm)), -SideToMidDb(pcm));
    if (mp3) {
        Add(out, "; last 8 s:");
        for (int s = 8; s >= 1; s--) Add(out, " %.0f", Db(Rms(pcm, *seconds - s, *seconds - s + 1)));
        Add(out, " dB\n");
    } else {
        LoopSeam seam = MeasureLoop(made.bytes);
        Add(out, "; loop to order %d, step %+.1f dB\n", seam.loopOrder, seam.stepDb);
    }
    // What a listener hears over the whole piece: for the MP3, in the module it is made from.
    Playback play = PlayPastTheLoop(mp3 ? module : made.bytes, song.rowsPerBar, 8.0);
    BandFrames frames = ThirdOctaveFrames(play.pcm);
    SpectralBalance balance = MeasureBalance(pcm);
    Add(out, "  new 2-s windows %.1f %%, bar levels %.1f dB (95th - 5th)", 100.0 * NewWindowShare(frames, play.passSeconds),
        BarLevelRangeDb(play));
    if (!mp3) {
        JoinStep join = MeasureJoin(play, frames);
        Add(out, ", spectral step at the join %.1f dB (neighbouring bars: 90th percentile %.1f)", join.join,
            join.neighbours90);
    }
    Add(out, "\n  centroid %.0f Hz, %.1f %% below 120 Hz, %.2f %% above 6 kHz; sustained loops:", balance.centroidHz,
        100.0 * balance.below120, 100.0 * balance.above6k);
    for (const Instrument& ins : song.instruments)
        if (IsSustained(ins)) Add(out, " %s %.2f s", ins.name.c_str(), LoopSeconds(ins));
    Add(out, "\n");
    return WriteWav(dir + "/" + score.file.substr(0, score.file.find('.')) + ".wav", pcm);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: tune_report OUTDIR [FILE ...]\n");
        return 2;
    }
    std::string dir = argv[1];
    std::vector<const Score*> wanted;
    for (const Score& score : AllScores()) {
        bool named = argc == 2;
        for (int i = 2; i < argc; i++) named |= score.file == argv[i];
        if (named) wanted.push_back(&score);
    }
    std::vector<std::string> reports(wanted.size());
    std::vector<double> lengths(wanted.size(), 0.0);
    std::vector<char> written(wanted.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < wanted.size(); i = next++)
            written[i] = Report(*wanted[i], dir, &reports[i], &lengths[i]);
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; t++) workers.emplace_back(work);
    for (std::thread& t : workers) t.join();
    double total = 0;
    for (size_t i = 0; i < wanted.size(); i++) {
        fputs(reports[i].c_str(), stdout);
        total += lengths[i];
        if (!written[i]) {
            fprintf(stderr, "tune_report: cannot write into %s\n", dir.c_str());
            return 1;
        }
    }
    printf("total %s\n", Clock(total).c_str());
    return 0;
}

// The pixel operations and the picture loaders, each beside its anchor: pixman's ADD
// operator (plain and with an a8 mask) on the same rectangles, BM_FrameMemcpy, and for
// LoadJpeg libjpeg-turbo decoding the same file on its own (BM_JpegAnchor).
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "images/drawtarget.h"
#include "images/images.h"
#include "images/pixels.h"
#include "images/pixels_internal.h"

namespace {

constexpr int FrameWidth = 512, FrameHeight = 384;

struct BlitSetup {
    std::vector<uint32_t> frame, src;
    std::vector<uint8_t> alpha;
    int w, h, x, y;
};

// A frame and a source of w x h random pixels, placed inside the frame.
BlitSetup MakeBlit(int w, int h)
{
    SetDrawTarget(FrameWidth, FrameHeight, FrameHeight);
    BlitSetup setup;
    std::mt19937 random(7);
    setup.frame.resize(FrameWidth * FrameHeight);
    setup.src.resize(size_t(w) * h);
    setup.alpha.resize(size_t(w) * h);
    // Small values, so that the frame does not saturate within the first iterations.
    for (uint32_t& p : setup.frame) p = random() & 0x003F3F3Fu;
    for (uint32_t& p : setup.src) p = random() & 0x00030303u;
    for (uint8_t& a : setup.alpha) a = uint8_t(random());
    setup.w = w;
    setup.h = h;
    setup.x = (FrameWidth - w) / 2;
    setup.y = (FrameHeight - h) / 2;
    return setup;
}

void SetBytes(benchmark::State& state, int w, int h)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}

// The blits and the fade through one path of the program's table, or (nullptr)
// through the program's own dispatch.
void RunBlitAdd(benchmark::State& state, const PixelPath* path, int w, int h)
{
    BlitSetup s = MakeBlit(w, h);
    for (auto _ : state) {
        if (path) BlitAddVia(*path, s.x, s.y, s.w, s.h, s.src.data(), s.frame.data());
        else BlitAdd(s.x, s.y, s.w, s.h, s.src.data(), s.frame.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, w, h);
}

void RunBlitAlphaAdd(benchmark::State& state, const PixelPath* path, int w, int h)
{
    BlitSetup s = MakeBlit(w, h);
    for (auto _ : state) {
        if (path) BlitAlphaAddVia(*path, s.x, s.y, s.w, s.h, s.src.data(), s.alpha.data(), s.frame.data());
        else BlitAlphaAdd(s.x, s.y, s.w, s.h, s.src.data(), s.alpha.data(), s.frame.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, w, h);
}

// The faded blit on the logo's size: random grey levels and row colours (with no byte
// of 1, whose rows the SIMD forms leave to the table's own loop).
void RunBlitAddFaded(benchmark::State& state, const PixelPath* path, int w, int h)
{
    BuildFadeTable();
    BlitSetup s = MakeBlit(w, h);
    std::vector<uint32_t> colours(static_cast<size_t>(h));
    std::mt19937 random(5);
    for (uint32_t& c : colours) c = random() & 0x00FEFEFEu;
    for (auto _ : state) {
        if (path) BlitAddFadedVia(*path, s.x, s.y, s.w, s.h, s.alpha.data(), colours.data(), s.frame.data());
        else BlitAddFaded(s.x, s.y, s.w, s.h, s.alpha.data(), colours.data(), s.frame.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, w, h);
}

// pixman's ADD of the same source into the same frame; with `masked`, through the
// alpha map as an a8 mask.
void RunPixman(benchmark::State& state, int w, int h, bool masked)
{
    BlitSetup s = MakeBlit(w, h);
    pixman_image_t* frame =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, FrameWidth, FrameHeight, s.frame.data(), FrameWidth * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, s.src.data(), w * 4);
    // a8 rows are padded to whole 32-bit words.
    int maskStride = (w + 3) & ~3;
    std::vector<uint32_t> maskBits(size_t(maskStride) * h / 4 + 1);
    for (int y = 0; y < h; y++)
        memcpy(reinterpret_cast<uint8_t*>(maskBits.data()) + size_t(y) * maskStride, &s.alpha[size_t(y) * w], w);
    pixman_image_t* mask = masked ? pixman_image_create_bits(PIXMAN_a8, w, h, maskBits.data(), maskStride) : nullptr;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_ADD, src, mask, frame, 0, 0, 0, 0, s.x, s.y, w, h);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(frame);
    SetBytes(state, w, h);
}


void BM_CopyPixels(benchmark::State& state, int w, int h)
{
    SetDrawTarget(w, h, h);
    std::vector<uint32_t> src(size_t(w) * h, 0x00123456u), dst(size_t(w) * h);
    for (auto _ : state) {
        CopyPixels(src.data(), dst.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, w, h);
}

void RunFade(benchmark::State& state, const PixelPath* path)
{
    BuildFadeTable();
    SetDrawTarget(FrameWidth, FrameHeight, FrameHeight);
    std::vector<uint32_t> pixels(FrameWidth * FrameHeight);
    std::mt19937 random(3);
    for (uint32_t& p : pixels) p = random();
    int row = 0;
    for (auto _ : state) {
        if (path) FadePixelsVia(*path, pixels.data(), 100 + (row++ & 127));
        else FadePixels(pixels.data(), 100 + (row++ & 127));
        benchmark::ClobberMemory();
    }
    SetBytes(state, FrameWidth, FrameHeight);
}

// An operation through every path of the table this processor can run, named after
// the path ("BM_BlitAdd_sse2/405x59"), each beside the same operation dispatched.
template <typename Run> void RegisterEachPath(const std::string& name, const std::string& size, Run run, auto... args)
{
    for (const PixelPath& path : PixelPaths)
        if (!path.needsAvx2 || CpuHasAvx2())
            benchmark::RegisterBenchmark((name + "_" + path.name + size).c_str(), run, &path, args...);
}

// ---------------------------------------------------------------- loaders

// A folder of its own holding the two start-up-sized pictures; made once.
const std::string& PictureFolder()
{
    static std::string folder = [] {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/plenrow-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (!mkdtemp(name.data())) abort();
        std::string path = name.data();
        std::mt19937 random(11);
        // A smooth picture with some noise, like a photograph.
        std::vector<uint8_t> rgb(FrameWidth * FrameHeight * 3);
        for (int y = 0; y < FrameHeight; y++)
            for (int x = 0; x < FrameWidth; x++)
                for (int c = 0; c < 3; c++)
                    rgb[(y * FrameWidth + x) * 3 + c] = uint8_t((x * (c + 1) + y * (3 - c)) / 4 + random() % 16);

        // As a camera makes them (colour at half resolution, quality 90), and as the
        // disk's pictures are made (full colour, quality 98).
        for (bool full : {false, true}) {
            jpeg_compress_struct info;
            jpeg_error_mgr error;
            info.err = jpeg_std_error(&error);
            jpeg_create_compress(&info);
            FILE* out = fopen((path + (full ? "/bg444.jpg" : "/bg.jpg")).c_str(), "wb");
            jpeg_stdio_dest(&info, out);
            info.image_width = FrameWidth;
            info.image_height = FrameHeight;
            info.input_components = 3;
            info.in_color_space = JCS_RGB;
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, full ? 98 : 90, TRUE);
            if (full)
                for (int c = 0; c < 3; c++) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
            jpeg_start_compress(&info, TRUE);
            while (info.next_scanline < info.image_height) {
                JSAMPROW row = &rgb[info.next_scanline * FrameWidth * 3];
                jpeg_write_scanlines(&info, &row, 1);
            }
            jpeg_finish_compress(&info);
            jpeg_destroy_compress(&info);
            fclose(out);
        }

        // 24-bit PCX, each plane of each line packed in runs.
        std::vector<uint8_t> pcx(128, 0);
        pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
        pcx[8] = (FrameWidth - 1) & 255, pcx[9] = (FrameWidth - 1) >> 8;
        pcx[10] = (FrameHeight - 1) & 255, pcx[11] = (FrameHeight - 1) >> 8;
        pcx[65] = 3, pcx[66] = FrameWidth & 255, pcx[67] = FrameWidth >> 8;
        for (int y = 0; y < FrameHeight; y++)
            for (int c = 0; c < 3; c++) {
                const uint8_t* line = &rgb[y * FrameWidth * 3 + c];
                int x = 0;
                while (x < FrameWidth) {
                    uint8_t v = uint8_t(line[x * 3] & 0xF0);  // posterised, so runs occur
                    int n = 1;
                    while (x + n < FrameWidth && n < 63 && uint8_t(line[(x + n) * 3] & 0xF0) == v) n++;
                    if (n > 1 || v >= 0xC0) pcx.push_back(uint8_t(0xC0 | n));
                    pcx.push_back(v);
                    x += n;
                }
            }
        FILE* file = fopen((path + "/bg.pcx").c_str(), "wb");
        fwrite(pcx.data(), 1, pcx.size(), file);
        fclose(file);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(PictureFolder(), ignored);
        });
        return path;
    }();
    return folder;
}

void RunLoad(benchmark::State& state, uint32_t* (*load)(const char*), const char* name)
{
    std::string path = PictureFolder() + "/" + name;
    for (auto _ : state) {
        uint32_t* pixels = load(path.c_str());
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    SetBytes(state, FrameWidth, FrameHeight);
}

void BM_LoadJpeg(benchmark::State& state) { RunLoad(state, LoadJpeg, "bg.jpg"); }
void BM_LoadJpeg444(benchmark::State& state) { RunLoad(state, LoadJpeg, "bg444.jpg"); }

// LoadJpeg's anchor: libjpeg-turbo on its own, reading the same file whole into memory
// and decoding it straight into its blue-green-red-x pixels, several rows a call, with
// one decompressor for every picture.
void RunJpegAnchor(benchmark::State& state, const char* name)
{
    std::string path = PictureFolder() + "/" + name;
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    std::vector<uint8_t> file;
    for (auto _ : state) {
        FILE* in = fopen(path.c_str(), "rb");
        fseek(in, 0, SEEK_END);
        file.resize(size_t(ftell(in)));
        fseek(in, 0, SEEK_SET);
        if (fread(file.data(), 1, file.size(), in) != file.size()) state.SkipWithError("cannot read the picture");
        fclose(in);
        jpeg_mem_src(&info, file.data(), (unsigned long)file.size());
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&info);
        uint32_t* pixels = static_cast<uint32_t*>(malloc(size_t(info.output_width) * info.output_height * 4));
        JSAMPROW rows[16];
        while (info.output_scanline < info.output_height) {
            JDIMENSION first = info.output_scanline, wanted = std::min<JDIMENSION>(16, info.output_height - first);
            for (JDIMENSION k = 0; k < wanted; k++)
                rows[k] = reinterpret_cast<JSAMPROW>(pixels + size_t(first + k) * info.output_width);
            jpeg_read_scanlines(&info, rows, wanted);
        }
        jpeg_finish_decompress(&info);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    jpeg_destroy_decompress(&info);
    SetBytes(state, FrameWidth, FrameHeight);
}

void BM_JpegAnchor(benchmark::State& state) { RunJpegAnchor(state, "bg.jpg"); }
void BM_JpegAnchor444(benchmark::State& state) { RunJpegAnchor(state, "bg444.jpg"); }
void BM_LoadPcx(benchmark::State& state) { RunLoad(state, LoadPcx, "bg.pcx"); }

}  // namespace

static const bool PixelBenchmarks = [] {
    for (auto [w, h] : {std::pair{405, 59}, std::pair{256, 292}}) {
        char text[32];
        snprintf(text, sizeof text, "/%dx%d", w, h);
        const std::string size = text;
        benchmark::RegisterBenchmark(("BM_BlitAdd" + size).c_str(), RunBlitAdd, nullptr, w, h);
        benchmark::RegisterBenchmark(("BM_PixmanAdd" + size).c_str(), RunPixman, w, h, false);
        RegisterEachPath("BM_BlitAdd", size, RunBlitAdd, w, h);
    }
    benchmark::RegisterBenchmark("BM_BlitAlphaAdd/256x292", RunBlitAlphaAdd, nullptr, 256, 292);
    benchmark::RegisterBenchmark("BM_PixmanAddMasked/256x292", RunPixman, 256, 292, true);
    RegisterEachPath("BM_BlitAlphaAdd", "/256x292", RunBlitAlphaAdd, 256, 292);
    benchmark::RegisterBenchmark("BM_BlitAddFaded/405x59", RunBlitAddFaded, nullptr, 405, 59);
    RegisterEachPath("BM_BlitAddFaded", "/405x59", RunBlitAddFaded, 405, 59);
    benchmark::RegisterBenchmark("BM_CopyPixels/512x384", BM_CopyPixels, 512, 384);
    benchmark::RegisterBenchmark("BM_FadePixels", RunFade, nullptr);
    RegisterEachPath("BM_FadePixels", "", RunFade);
    return true;
}();

BENCHMARK(BM_LoadJpeg)->Name("BM_LoadJpeg/512x384");
BENCHMARK(BM_JpegAnchor)->Name("BM_JpegAnchor/512x384");
BENCHMARK(BM_LoadJpeg444)->Name("BM_LoadJpeg/512x384/444");
BENCHMARK(BM_JpegAnchor444)->Name("BM_JpegAnchor/512x384/444");
BENCHMARK(BM_LoadPcx)->Name("BM_LoadPcx/512x384");

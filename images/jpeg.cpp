// jpeg.cpp: JPEG pictures through libjpeg, fed from a MemFile by a data source of
// our own. Library errors come back here by a non-local jump; nothing of ours with a
// destructor lives between the setjmp and the library frames it unwinds.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "images/images.h"
#include "process/process.h"

constexpr uint32_t SourceBufferSize = 4096;

struct MemFileSourceRecord {
    jpeg_source_mgr pub;  // first, so the library's pointer is ours
    MemFile* file;
    JOCTET* buffer;       // SourceBufferSize bytes
    bool startOfFile;
};

static void InitSource(j_decompress_ptr info)
{
    reinterpret_cast<MemFileSourceRecord*>(info->src)->startOfFile = true;
}

static boolean FillInputBuffer(j_decompress_ptr info)
{
    MemFileSourceRecord* source = reinterpret_cast<MemFileSourceRecord*>(info->src);
    uint32_t count = ReadMemFile(source->file, source->buffer, SourceBufferSize);
    if (count == 0) {
        if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        // An end-of-image marker in place of the missing data lets decoding finish.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    source->startOfFile = false;
    return TRUE;
}

static void SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        FillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

static void TermSource(j_decompress_ptr) {}

static void MemFileSource(j_decompress_ptr info, MemFile* file)
{
    MemFileSourceRecord* source = static_cast<MemFileSourceRecord*>(
        info->mem->alloc_small(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT,
                               sizeof(MemFileSourceRecord)));
    source->buffer = static_cast<JOCTET*>(info->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, SourceBufferSize));
    source->file = file;
    source->startOfFile = true;
    source->pub.init_source = InitSource;
    source->pub.fill_input_buffer = FillInputBuffer;
    source->pub.skip_input_data = SkipInputData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = TermSource;
    source->pub.next_input_byte = nullptr;
    source->pub.bytes_in_buffer = 0;
    info->src = &source->pub;
}

struct JpegErrorRecord {
    jpeg_error_mgr pub;  // first, so the library's pointer is ours
    jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] static void JpegErrorExit(j_common_ptr info)
{
    JpegErrorRecord* error = reinterpret_cast<JpegErrorRecord*>(info->err);
    error->pub.output_message(info);
    error->pub.format_message(info, error->message);
    longjmp(error->back, 1);
}

uint32_t* LoadJpeg(const char* name)
{
    SetLastImageSize(0, 0);
    MemFile* cell = static_cast<MemFile*>(malloc(sizeof(MemFile)));
    if (!cell) FatalError("out of memory loading %s", name);
    *cell = OpenMemFile(name);

    // Zeroed, so that destroying it on an error inside the create call is harmless.
    jpeg_decompress_struct info;
    memset(&info, 0, sizeof info);
    JpegErrorRecord error;
    error.message[0] = 0;
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegErrorExit;
    uint32_t* volatile pixels = nullptr;
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        CloseMemFile(cell);
        free(cell);
        // Without a pixel buffer there is no picture to hand back.
        if (!pixels) FatalError("%s is not a usable JPEG picture: %s", name, error.message);
        return pixels;
    }
    jpeg_create_decompress(&info);
    MemFileSource(&info, cell);
    jpeg_read_header(&info, TRUE);
    if (int64_t(info.image_width) * info.image_height > MaxImagePixels) {
        jpeg_destroy_decompress(&info);
        CloseMemFile(cell);
        free(cell);
        FatalError("%s is not a usable JPEG picture: its frame is too large", name);
    }
    // Greyscale pictures come out as grey RGB; colour ones are RGB by default anyway.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) ERREXIT(&info, JERR_BAD_J_COLORSPACE);

    uint32_t width = info.output_width;
    uint32_t height = info.output_height;
    // Zero-filled, so a picture cut short by a library error is black where it stops.
    pixels = static_cast<uint32_t*>(calloc(size_t(width) * height, 4));
    if (!pixels) ERREXIT(&info, JERR_OUT_OF_MEMORY);
    SetLastImageSize(int32_t(width), int32_t(height));

    JSAMPARRAY line = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             width * 3, 1);
    while (info.output_scanline < height) {
        uint32_t* row = pixels + size_t(info.output_scanline) * width;
        if (jpeg_read_scanlines(&info, line, 1) != 1) break;
        const JSAMPLE* samples = line[0];
        for (uint32_t x = 0; x < width; x++)
            row[x] = uint32_t(samples[3 * x]) << 16 | uint32_t(samples[3 * x + 1]) << 8 |
                     samples[3 * x + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    CloseMemFile(cell);
    free(cell);
    return pixels;
}

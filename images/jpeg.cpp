// jpeg.cpp: JPEG pictures through libjpeg-turbo, fed from a MemFile by a data source of
// our own, decoded in the picture's own layout a few rows at a time and copied into its
// pixels. Library errors come back here by a non-local jump; nothing of ours with a
// destructor lives between the setjmp and the library frames it unwinds.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "images/images.h"
#include "process/process.h"

// Room for the end-of-image marker put in place of data that is missing.
constexpr uint32_t SourceBufferSize = 2;

// The MemFile's bytes are in memory already: the source hands the library all that are
// left at once, where it reads them, as the library's own memory source does. (Its
// fast Huffman decoder runs only with a few kilobytes ready; a small buffer refilled
// again and again keeps it on the slow one.)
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
    MemFile* file = source->file;
    if (file->isOpen != 1) ReadMemFile(file, nullptr, 0);  // a closed file ends as a read of it would
    uint32_t count = file->size - file->position;
    const JOCTET* bytes = file->data + file->position;
    file->position = file->size;
    if (count == 0) {
        if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        // An end-of-image marker in place of the missing data lets decoding finish.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        bytes = source->buffer;
        count = 2;
    }
    source->pub.next_input_byte = bytes;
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

// One decompressor for every picture: made at the first load, with its data source,
// and set back to its start after each picture (jpeg_finish_decompress, or
// jpeg_abort_decompress after an error), so that a load makes and frees none of the
// library's tables. The library writes RowsPerCall rows at a time into rows of the
// decoder's, which start 4 bytes past a multiple of 16: to rows 16-byte aligned its
// colour conversion writes past the cache, straight to memory, and the pass that clears
// the top bytes would then read them back from there; these stay in the cache for the
// copy into the picture.
struct JpegDecoder {
    jpeg_decompress_struct info;
    JpegErrorRecord error;
    MemFileSourceRecord* source;
    uint32_t* rows;       // RowsPerCall rows of the widest picture so far, and room to shift
    size_t rowsCapacity;  // pixels at rows
    bool made;
};

static JpegDecoder Decoder;

// Rows handed to the library in one call: as many as it gives at once and more.
constexpr int RowsPerCall = 16;

// The library's pixels are bytes blue, green, red and one it may set as it likes: the
// picture's top byte is 0. Copied from the rows the library wrote, eight pixels a step in
// four 64-bit words, which the compiler does in vector registers.
static void CopyClearingTopBytes(uint32_t* to, const uint32_t* from, size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t words[4];
        memcpy(words, from + i, sizeof words);
        for (uint64_t& word : words) word &= 0x00FFFFFF00FFFFFFull;
        memcpy(to + i, words, sizeof words);
    }
    for (; i < count; i++) to[i] = from[i] & 0x00FFFFFFu;
}

uint32_t* LoadJpeg(const char* name)
{
    SetLastImageSize(0, 0);
    MemFile* cell = static_cast<MemFile*>(malloc(sizeof(MemFile)));
    if (!cell) FatalError("out of memory loading %s", name);
    *cell = OpenMemFile(name);

    JpegDecoder& decoder = Decoder;
    jpeg_decompress_struct& info = decoder.info;
    if (!decoder.made) {
        // Zeroed, so that destroying it on an error inside the create call is harmless.
        memset(&info, 0, sizeof info);
        info.err = jpeg_std_error(&decoder.error.pub);
        decoder.error.pub.error_exit = JpegErrorExit;
    }
    decoder.error.message[0] = 0;
    uint32_t* volatile pixels = nullptr;
    volatile uint32_t rowsDone = 0;  // rows of the picture copied in
    if (setjmp(decoder.error.back)) {
        // A picture cut short by a library error is black where it stops.
        if (pixels) {
            size_t width = info.output_width, done = rowsDone * width;
            memset(pixels + done, 0, (width * info.output_height - done) * 4);
        }
        if (decoder.made) {
            jpeg_abort_decompress(&info);  // back to its start, ready for the next picture
        } else {
            jpeg_destroy_decompress(&info);
        }
        CloseMemFile(cell);
        free(cell);
        // Without a pixel buffer there is no picture to hand back.
        if (!pixels) FatalError("%s is not a usable JPEG picture: %s", name, decoder.error.message);
        return pixels;
    }
    if (!decoder.made) {
        jpeg_create_decompress(&info);
        MemFileSource(&info, nullptr);
        decoder.source = reinterpret_cast<MemFileSourceRecord*>(info.src);
        decoder.made = true;
    }
    decoder.source->file = cell;
    decoder.source->pub.next_input_byte = nullptr;
    decoder.source->pub.bytes_in_buffer = 0;
    jpeg_read_header(&info, TRUE);
    if (int64_t(info.image_width) * info.image_height > MaxImagePixels) {
        jpeg_abort_decompress(&info);
        CloseMemFile(cell);
        free(cell);
        FatalError("%s is not a usable JPEG picture: its frame is too large", name);
    }
    // Straight into the picture's own layout, grey pictures as grey: bytes blue, green,
    // red and a fourth.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    if (info.output_components != 4) ERREXIT(&info, JERR_BAD_J_COLORSPACE);

    uint32_t width = info.output_width;
    uint32_t height = info.output_height;
    pixels = static_cast<uint32_t*>(malloc(size_t(width) * height * 4));
    if (!pixels) ERREXIT(&info, JERR_OUT_OF_MEMORY);
    SetLastImageSize(int32_t(width), int32_t(height));

    if (decoder.rowsCapacity < size_t(RowsPerCall) * width + 4) {
        free(decoder.rows);
        decoder.rowsCapacity = size_t(RowsPerCall) * width + 4;
        decoder.rows = static_cast<uint32_t*>(malloc(decoder.rowsCapacity * 4));
        if (!decoder.rows) {
            decoder.rowsCapacity = 0;
            ERREXIT(&info, JERR_OUT_OF_MEMORY);
        }
    }
    uint32_t* scratch = decoder.rows;
    while ((reinterpret_cast<uintptr_t>(scratch) & 15) != 4) scratch++;
    JSAMPROW rows[RowsPerCall];
    for (int k = 0; k < RowsPerCall; k++) rows[k] = reinterpret_cast<JSAMPROW>(scratch + size_t(k) * width);
    while (info.output_scanline < height) {
        uint32_t first = info.output_scanline;
        uint32_t wanted = height - first < RowsPerCall ? height - first : RowsPerCall;
        uint32_t got = jpeg_read_scanlines(&info, rows, wanted);
        CopyClearingTopBytes(pixels + size_t(first) * width, scratch, size_t(got) * width);
        rowsDone = first + got;
        if (got == 0) break;
    }
    jpeg_finish_decompress(&info);
    CloseMemFile(cell);
    free(cell);
    return pixels;
}

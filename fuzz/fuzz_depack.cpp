// Fuzz target: the depacker on any bytes. The first four bytes choose the output size
// (up to 1 MB); the rest is the stream. The fast depacker's builds and the plain one
// must agree on the verdict and, for a valid stream, on every byte; a valid stream's
// output must pack and depack back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/depack.h"
#include "archive/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    uint32_t outSize = (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24) %
                       (1u << 20);
    const uint8_t* stream = data + 4;
    uint32_t streamSize = uint32_t(size - 4);
    // Exactly sized buffers, so that AddressSanitizer sees any step outside them.
    std::vector<uint8_t> packed(stream, stream + streamSize);
    std::vector<uint8_t> fast(outSize), plain(outSize);
    const char* fastError = nullptr;
    const char* plainError = nullptr;
    bool plainOk = DepackPlain(packed.data(), streamSize, plain.data(), outSize, &plainError);
    bool fastOk = DepackCheckedBaseline(packed.data(), streamSize, fast.data(), outSize, &fastError);
    if (fastOk != plainOk || (!fastOk && strcmp(fastError, plainError) != 0)) abort();
    if (fastOk && fast != plain) abort();
    if (DepackCpuHasBmi2()) {
        fastOk = DepackCheckedBmi2(packed.data(), streamSize, fast.data(), outSize, &fastError);
        if (fastOk != plainOk || (!fastOk && strcmp(fastError, plainError) != 0)) abort();
        if (fastOk && fast != plain) abort();
    }
    if (fastOk) {
        std::vector<uint8_t> again = Pack(fast.data(), fast.size());
        std::vector<uint8_t> back(outSize);
        if (!DepackChecked(again.data(), uint32_t(again.size()), back.data(), outSize, &fastError) || back != fast)
            abort();
    }
    return 0;
}

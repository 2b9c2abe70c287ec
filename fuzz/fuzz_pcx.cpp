// Fuzzes the PCX decoder with whole files built in memory. A refused file ends in
// the fatal path, which the fuzz backend turns into FuzzExit.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/picture_check.h"
#include "images/images.h"
#include "fuzz/backend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF) return 0;
    MemFile file{};
    file.data = static_cast<uint8_t*>(malloc(size ? size : 1));
    memcpy(file.data, data, size);
    file.size = uint32_t(size);
    file.isOpen = 1;
    try {
        CheckPicture(DecodePcx(file));
    } catch (const FuzzExit&) {
    }
    return 0;
}

// packer.h: the writer of packed streams (the tools' side of the format that depack.h
// reads). Archives of such streams are written by pakwriter.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Called now and then while a stream is packed, with the input bytes parsed so far;
// the last call gives the whole size.
using PackProgress = std::function<void(size_t done)>;

// A stream that DepackChecked expands to exactly the size bytes at data, ended by its
// end marker. Pack chooses its tokens by a near-optimal parse over the exact bit costs
// of the format, with two last-offset states per position, the same way at every size:
// its match finder looks a bounded number of candidates up per position, 64 KB back
// (and, for repeats of long stretches, anywhere before), so that it takes about the
// same time per byte at every size, and memory of the order of the input (an eighth
// of it, and a few megabytes for each thread). The input is parsed in segments of
// 256 KB on as many threads as the process may use; the stream does not depend on
// their number. A stretch that would pack by less than a 45th is left as literals,
// which depack several times faster. PackGreedy takes the longest match at every
// position, on one thread (kept for comparison).
std::vector<uint8_t> Pack(const uint8_t* data, size_t size, const PackProgress& progress = {});
std::vector<uint8_t> PackGreedy(const uint8_t* data, size_t size, const PackProgress& progress = {});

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
// end marker. Below 4 MB Pack chooses its tokens by an optimal parse over the exact
// bit costs of the format, with several repeat-offset states per position; from 4 MB
// on it takes a greedy parse with a lighter search, ten times faster or more, for
// streams a tenth longer on prose and a percent or less on most other data. PackGreedy takes the longest match at every position with
// the full search (kept for comparison). The search's chains reach 8 MB back; its
// tables take at most 8 bytes per position of that window.
std::vector<uint8_t> Pack(const uint8_t* data, size_t size, const PackProgress& progress = {});
std::vector<uint8_t> PackGreedy(const uint8_t* data, size_t size, const PackProgress& progress = {});

// partname.h: the names of the temporary files a new file may have before it takes
// its own (SysBeginNewFile): ".NAME.PID-N.part". Shared by posix.cpp and
// win32_files.cpp, which make such names and remove those that ended processes left.
#pragma once

#include <cstddef>

// The pid in a name of that pattern (NAME not empty, the numbers decimal, the pid of 9
// digits at most), or 0 for a name of any other pattern. Char: char or wchar_t.
template <typename Char> unsigned long PartNamePid(const Char* entry)
{
    auto digit = [](Char c) { return c >= Char('0') && c <= Char('9'); };
    size_t n = 0;
    while (entry[n]) n++;
    const Char suffix[] = {'.', 'p', 'a', 'r', 't'};
    if (entry[0] != Char('.') || n < 9) return 0;
    for (size_t k = 0; k < 5; k++)
        if (entry[n - 5 + k] != suffix[k]) return 0;
    size_t end = n - 5, i = end;  // i walks back over N, then over PID
    while (i > 0 && digit(entry[i - 1])) i--;
    if (i == end || i == 0 || entry[i - 1] != Char('-')) return 0;
    size_t pidEnd = --i;
    while (i > 0 && digit(entry[i - 1])) i--;
    // entry[i - 1] is the dot after NAME, which runs from index 1
    if (i == pidEnd || pidEnd - i > 9 || i < 3 || entry[i - 1] != Char('.')) return 0;
    unsigned long pid = 0;
    for (size_t k = i; k < pidEnd; k++) pid = pid * 10 + unsigned(entry[k] - Char('0'));
    return pid;
}

// backend.h: the fuzz targets' backend. A refused input ends in the fatal path;
// here its exit throws, so the target catches it and goes on with the next input.
#pragma once

struct FuzzExit {
    int code;
};

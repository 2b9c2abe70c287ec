// Properties over many random triangles and lines: shared edges are written exactly
// once, tilings leave no gap, and nothing is ever written outside the target.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "images/drawtarget.h"
#include "renderer/renderer.h"
#include "tests/renderer/renderer_support.h"

namespace {

// Adds one write to count[] for every pixel the triangle writes.
struct WriteCounter {
    int32_t w, h;
    std::vector<uint32_t> scratch;
    std::vector<int32_t> count;
    std::vector<uint32_t> texture = FlatTexture(1);
    WriteCounter(int32_t width, int32_t height) : w(width), h(height), scratch(size_t(width) * height), count(scratch.size())
    {
        SetDrawTarget(w, h, h);
    }
    void Triangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        std::fill(scratch.begin(), scratch.end(), 0);
        DrawTexturedTriangle(x0, y0, x1, y1, x2, y2, 0, 0, 0, 0, 0, 0, texture.data(), scratch.data());
        for (size_t i = 0; i < scratch.size(); i++) count[i] += int32_t(scratch[i]);
    }
};

int64_t Side(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

TEST(RasterProperty, TrianglesSharingAnEdgeNeverBothWriteAPixel)
{
    std::mt19937 rng(20261223);
    const int32_t w = 96, h = 80;
    WriteCounter counter(w, h);
    int32_t pairs = 0;
    while (pairs < 3000) {
        // Edge A-B and two corners C, D strictly on opposite sides of it: the two
        // triangles meet only along A-B. Corners reach somewhat past every edge.
        auto coord = [&](int32_t size) { return int32_t(rng() % uint32_t(size + 40)) - 20; };
        const int32_t ax = coord(w), ay = coord(h), bx = coord(w), by = coord(h);
        const int32_t cx = coord(w), cy = coord(h), dx = coord(w), dy = coord(h);
        const int64_t sc = Side(ax, ay, bx, by, cx, cy), sd = Side(ax, ay, bx, by, dx, dy);
        if (sc == 0 || sd == 0 || (sc > 0) == (sd > 0)) continue;
        std::fill(counter.count.begin(), counter.count.end(), 0);
        counter.Triangle(ax, ay, bx, by, cx, cy);
        counter.Triangle(bx, by, ax, ay, dx, dy);
        for (size_t i = 0; i < counter.count.size(); i++)
            ASSERT_LE(counter.count[i], 1) << "pair " << pairs << " pixel " << i % w << "," << i / w;
        pairs++;
    }
}

TEST(RasterProperty, AJitteredGridTilesItsRectangleExactlyOnce)
{
    std::mt19937 rng(7);
    const int32_t w = 120, h = 100;
    for (int round = 0; round < 60; round++) {
        WriteCounter counter(w, h);
        // An n x m grid of cells with a fixed outline; inner points move by at most a
        // fifth of a cell, so every cell stays convex. Some rounds hang off the target.
        const int32_t cell = 8 + int32_t(rng() % 16);
        const int32_t n = 2 + int32_t(rng() % 8), m = 2 + int32_t(rng() % 8);
        const int32_t left = int32_t(rng() % 140) - 60, top = int32_t(rng() % 120) - 50;
        const int32_t jitter = cell / 5;
        std::vector<int32_t> px((n + 1) * (m + 1)), py((n + 1) * (m + 1));
        for (int32_t i = 0; i <= m; i++) {
            for (int32_t j = 0; j <= n; j++) {
                int32_t x = left + j * cell, y = top + i * cell;
                if (j > 0 && j < n) x += int32_t(rng() % uint32_t(2 * jitter + 1)) - jitter;
                if (i > 0 && i < m) y += int32_t(rng() % uint32_t(2 * jitter + 1)) - jitter;
                px[i * (n + 1) + j] = x;
                py[i * (n + 1) + j] = y;
            }
        }
        for (int32_t i = 0; i < m; i++) {
            for (int32_t j = 0; j < n; j++) {
                const int32_t a = i * (n + 1) + j, b = a + 1, c = a + n + 2, d = a + n + 1;
                if (rng() & 1) {
                    counter.Triangle(px[a], py[a], px[b], py[b], px[c], py[c]);
                    counter.Triangle(px[a], py[a], px[c], py[c], px[d], py[d]);
                } else {
                    counter.Triangle(px[a], py[a], px[b], py[b], px[d], py[d]);
                    counter.Triangle(px[b], py[b], px[c], py[c], px[d], py[d]);
                }
            }
        }
        const int32_t right = left + n * cell, bottom = top + m * cell;
        for (int32_t y = 0; y < h; y++) {
            for (int32_t x = 0; x < w; x++) {
                const int32_t expected = (x >= left && x < right && y >= top && y < bottom) ? 1 : 0;
                ASSERT_EQ(counter.count[size_t(y) * w + x], expected) << "round " << round << " pixel " << x << "," << y;
            }
        }
    }
}

// Corners from a mix of ranges: inside, just outside, far outside, and anywhere in int32.
int32_t WildCoordinate(std::mt19937& rng, int32_t size)
{
    switch (rng() % 5) {
    case 0: return int32_t(rng() % uint32_t(size));
    case 1: return int32_t(rng() % uint32_t(size + 20)) - 10;
    case 2: return int32_t(rng() % 70000) - 35000;
    case 3: return int32_t(rng() % 4000000) - 2000000;
    default: return int32_t(rng());
    }
}

TEST(RasterProperty, NothingIsWrittenOutsideTheTarget)
{
    std::mt19937 rng(99);
    BuildLightTables();
    std::vector<uint32_t> texture(65536);
    for (uint32_t& t : texture) t = rng() & 0x00FFFFFF;  // never the canary
    const int32_t sizes[][2] = {{37, 23}, {256, 292}, {1, 1}, {5, 300}, {300, 5}};
    for (const auto& size : sizes) {
        GuardedTarget t(size[0], size[1]);
        t.Activate();
        for (int i = 0; i < 3000; i++) {
            int32_t c[6], a[12];
            for (int k = 0; k < 6; k += 2) {
                c[k] = WildCoordinate(rng, size[0]);
                c[k + 1] = WildCoordinate(rng, size[1]);
            }
            for (int32_t& v : a) v = (rng() % 4 == 0) ? int32_t(rng()) : int32_t(rng() % 600) - 300;
            switch (i % 3) {
            case 0:
                DrawTexturedTriangle(c[0], c[1], c[2], c[3], c[4], c[5], a[0], a[1], a[2], a[3], a[4], a[5],
                                     texture.data(), t.Pixels());
                break;
            case 1:
                DrawBlendedTriangle(c[0], c[1], c[2], c[3], c[4], c[5], a[0], a[1], a[2], a[3], a[4], a[5],
                                    texture.data(), t.Pixels());
                break;
            default:
                DrawLitTriangle(c[0], c[1], c[2], c[3], c[4], c[5], a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                                a[9], a[10], a[11], texture.data(), t.Pixels());
                break;
            }
            ASSERT_TRUE(t.GuardsIntact()) << size[0] << "x" << size[1] << " triangle " << i << ": " << c[0] << ","
                                          << c[1] << " " << c[2] << "," << c[3] << " " << c[4] << "," << c[5];
        }
    }
}

TEST(LineProperty, NothingIsWrittenOutsideTheTarget)
{
    InstallTestFadeTable();
    std::mt19937 rng(5);
    const int32_t sizes[][2] = {{37, 23}, {256, 292}, {1, 1}, {2, 2}, {5, 300}, {300, 5}};
    for (const auto& size : sizes) {
        GuardedTarget t(size[0], size[1]);
        t.Activate();
        for (int i = 0; i < 4000; i++) {
            const int32_t x0 = WildCoordinate(rng, size[0]), y0 = WildCoordinate(rng, size[1]);
            const int32_t x1 = WildCoordinate(rng, size[0]), y1 = WildCoordinate(rng, size[1]);
            DrawBlendedLine(x0, y0, x1, y1, rng() & 0x00FFFFFF, t.Pixels());
            ASSERT_TRUE(t.GuardsIntact()) << size[0] << "x" << size[1] << " line " << x0 << "," << y0 << " " << x1
                                          << "," << y1;
        }
    }
}

// A random fill type, cull mode and pose of the two grids and the camera.
void PoseAtRandom(std::mt19937& rng, Scene* scene, Mesh* filled, Mesh* lines)
{
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 100000) / 100000.0f; };
    filled->fillType = uint8_t(rng() % 5);
    filled->cullMode = uint8_t(rng() % 3);
    SetRotation(filled, uniform(-180, 180), uniform(-180, 180), uniform(-180, 180));
    SetRotation(lines, uniform(-180, 180), uniform(-180, 180), uniform(-180, 180));
    SetPosition(scene->camera, uniform(-80, 80), uniform(-20, 60), uniform(-80, 80));
    SetTarget(scene->camera, uniform(-50, 50), uniform(-10, 10), uniform(-50, 50));
    SetRoll(scene->camera, uniform(0, 360));
}

TEST(SceneProperty, RandomCamerasNeverWriteOutsideTheTarget)
{
    // Whole scenes through projection, culling and drawing, with the camera close to
    // and inside the mesh, so that corners land far off the target.
    InstallTestFadeTable();
    std::mt19937 rng(3);
    std::vector<uint32_t> texture(65536, 0x00808080);
    GuardedTarget t(256, 292);
    Scene scene;
    InitScene(&scene);
    Mesh* filled = AddGridMesh(&scene, 10, 100.0f, DrawFilled, texture.data());
    Mesh* lines = AddGridMesh(&scene, 4, 60.0f, DrawWireframe, texture.data());
    lines->lineColour = 0x00FF00FF;
    for (int i = 0; i < 1500; i++) {
        t.Activate();
        PoseAtRandom(rng, &scene, filled, lines);
        RenderScene(&scene, t.Pixels());
        ASSERT_TRUE(t.GuardsIntact()) << "frame " << i;
    }
}

// A scene drawn in bands of rows, as several threads draw it, writes the bytes it
// writes whole: every fill type and a wireframe mesh, over a target of random pixels,
// split at random rows (bands may be empty or reach past the target).
TEST(SceneProperty, BandsOfRowsWriteTheWholeScenesBytes)
{
    InstallTestFadeTable();
    std::mt19937 rng(29);
    std::vector<uint32_t> texture(65536);
    for (uint32_t& p : texture) p = rng();
    Scene scene;
    InitScene(&scene);
    Mesh* filled = AddGridMesh(&scene, 10, 100.0f, DrawFilled, texture.data());
    Mesh* lines = AddGridMesh(&scene, 4, 60.0f, DrawWireframe, texture.data());
    lines->lineColour = 0x00FF00FF;
    const int32_t w = 256, h = 292;
    std::vector<uint32_t> start(size_t(w) * h);
    for (int i = 0; i < 300; i++) {
        PoseAtRandom(rng, &scene, filled, lines);
        for (uint32_t& p : start) p = rng();
        GuardedTarget whole(w, h), banded(w, h);
        for (GuardedTarget* t : {&whole, &banded})
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < w; x++) t->At(x, y) = start[size_t(y) * w + x];
        whole.Activate();
        RenderScene(&scene, whole.Pixels());
        banded.Activate();
        PrepareScene(&scene);
        int32_t row = -int32_t(rng() % 2);  // the first band may begin above the target
        while (row < h) {
            const int32_t end = row + int32_t(rng() % 200);
            DrawSortedFaces(&scene, banded.Pixels(), row, end);
            row = end;
        }
        ASSERT_TRUE(banded.GuardsIntact()) << "frame " << i;
        ASSERT_TRUE(banded.block == whole.block) << "frame " << i << " fill type " << int(filled->fillType);
    }
}

}  // namespace

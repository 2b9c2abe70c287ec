// Face collection, culling, the radix sort and the draw dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "images/drawtarget.h"
#include "renderer/renderer.h"
#include "tests/renderer/renderer_support.h"

namespace {

// A mesh of n separate triangles whose camera-space depths and screen points are set
// by hand, so collection can be driven without the geometry stage.
struct HandFaces {
    Scene scene;
    Mesh* mesh;
    explicit HandFaces(int32_t n)
    {
        InitScene(&scene);
        mesh = AddMesh(&scene, 3 * n, n);
        // Each face gets three vertices of its own (face 1 uses 3, 4 and 5), so placing one face
        // by hand never moves a corner of another.
        for (int32_t f = 0; f < n; f++) mesh->faces[f] = {{3 * f, 3 * f + 1, 3 * f + 2}, 7, {}};
    }
    // The array references accept exactly three corners and three depths, so a short list does not
    // compile. View x and y are left at zero: only the screen points and the depth vary in these
    // tests.
    void Set(int32_t f, const ScreenPoint (&p)[3], const float (&z)[3])
    {
        for (int k = 0; k < 3; k++) {
            mesh->screenPoints[3 * f + k] = p[k];
            mesh->viewVertices[3 * f + k] = {0.0f, 0.0f, z[k]};
        }
    }
};

// D is the cross product of the two edges leaving corner 0: (x1 - x0)(y2 - y0) - (y1 - y0)(x2 -
// x0). Here that is 0 * -10 - (-10 * -10) = -100. With y growing downwards a negative D is
// counter-clockwise on screen, and swapping corners 1 and 2 flips the sign.
constexpr ScreenPoint CounterClockwise[3] = {{10, 10}, {10, 0}, {0, 0}};  // D = -100
constexpr ScreenPoint Clockwise[3] = {{10, 10}, {0, 0}, {10, 0}};         // D = 100

// Each depth is truncated by itself, before any sum: 0.99 becomes 0 and drops the face even with
// the other corners at 5, while exactly 1.0 is kept. A NaN depth must drop the face too, although
// a plain "z < 1" rejection would let it through.
TEST(Collect, DepthOfEveryCornerMustTruncateAboveZero)
{
    SetDrawTarget(100, 80, 80);
    const struct {
        float z[3];
        bool kept;
    } cases[] = {
        {{1, 1, 1}, true},      {{0.5f, 5, 5}, false}, {{5, 5, 0.99f}, false},
        {{5, -1, 5}, false},    {{1.0f, 2, 3}, true},  {{NAN, 2, 3}, false},
    };
    for (const auto& c : cases) {
        HandFaces h(1);
        h.Set(0, CounterClockwise, c.z);
        CollectVisibleFaces(&h.scene);
        EXPECT_EQ(h.scene.visibleCount, c.kept ? 1 : 0) << c.z[0] << " " << c.z[1] << " " << c.z[2];
    }
}

// A face is dropped only when all three corners lie beyond the same edge, so a single corner in
// the outermost row or column keeps it. In the last case each edge has at least one corner on its
// inner side, so the face stays although every corner is off the target.
TEST(Collect, WholeFaceTestAgainstTheTargetEdges)
{
    SetDrawTarget(100, 80, 80);
    const float z[3] = {5, 5, 5};
    const struct {
        ScreenPoint p[3];
        bool kept;
    } cases[] = {
        {{{-5, 10}, {-1, 20}, {0, 30}}, true},     // left edge: one corner in column 0
        {{{-5, 10}, {-1, 20}, {-1, 30}}, false},
        {{{10, -5}, {20, -1}, {30, 0}}, true},     // top edge
        {{{10, -5}, {20, -1}, {30, -1}}, false},
        {{{99, 10}, {100, 20}, {105, 30}}, true},  // right edge: one corner in column W - 1
        {{{100, 10}, {100, 20}, {103, 30}}, false},
        {{{10, 79}, {20, 80}, {30, 85}}, true},    // bottom edge
        {{{10, 80}, {20, 80}, {30, 83}}, false},
        {{{-50, -50}, {150, -50}, {-50, 150}}, true},  // covers the target, no corner inside
    };
    for (const auto& c : cases) {
        HandFaces h(1);
        // The cases mix windings: the first has D = 30, the first top edge case D = -30. Without
        // KeepAll a face could vanish for its winding and not for its position.
        h.mesh->cullMode = KeepAll;
        h.Set(0, c.p, z);
        CollectVisibleFaces(&h.scene);
        EXPECT_EQ(h.scene.visibleCount, c.kept ? 1 : 0)
            << c.p[0].x << "," << c.p[0].y << " " << c.p[1].x << "," << c.p[1].y << " " << c.p[2].x << "," << c.p[2].y;
    }
}

// Mode 0 keeps every face, even one with no area. Mode 1 keeps only D < 0, mode 2 only D > 0, and
// mode 3 keeps nothing. A flat face has D = 0, so it fails both strict comparisons.
TEST(Collect, WindingByCullMode)
{
    SetDrawTarget(100, 80, 80);
    const float z[3] = {5, 5, 5};
    constexpr ScreenPoint Flat[3] = {{0, 0}, {5, 5}, {10, 10}};                      // D = 0
    // D = +-2^60: a 32-bit product would wrap to 0 and drop both
    constexpr ScreenPoint FarClockwise[3] = {{0, 0}, {1 << 30, 0}, {0, 1 << 30}};    // D = 2^60
    constexpr ScreenPoint FarCounter[3] = {{0, 0}, {0, 1 << 30}, {1 << 30, 0}};      // D = -2^60
    const struct {
        const ScreenPoint (&p)[3];
        uint8_t mode;
        bool kept;
    } cases[] = {
        {CounterClockwise, 0, true}, {Clockwise, 0, true},  {Flat, 0, true},
        {CounterClockwise, 1, true}, {Clockwise, 1, false}, {Flat, 1, false},
        {CounterClockwise, 2, false}, {Clockwise, 2, true}, {Flat, 2, false},
        {CounterClockwise, 3, false}, {Clockwise, 3, false}, {Flat, 3, false},
        {FarCounter, 1, true},       {FarCounter, 2, false}, {FarClockwise, 1, false}, {FarClockwise, 2, true},
    };
    for (const auto& c : cases) {
        HandFaces h(1);
        h.mesh->cullMode = c.mode;
        h.Set(0, c.p, z);
        CollectVisibleFaces(&h.scene);
        EXPECT_EQ(h.scene.visibleCount, c.kept ? 1 : 0) << "mode " << int(c.mode) << " corner1 " << c.p[1].x;
    }
}

// Types 2, 3 and 4 are collected; 0, 1 and 5 to 7 must leave the count at zero.
TEST(Collect, DrawTypesThatTakePartAndTheItemsMade)
{
    SetDrawTarget(100, 80, 80);
    for (int type = 0; type < 8; type++) {
        HandFaces h(2);
        h.mesh->drawType = uint8_t(type);
        // Truncating before adding gives 1 + 2 + 3 = 6 and so the key -6. Adding first would give
        // 8.7 and the key -8, so these depths tell the two orders apart.
        h.Set(0, CounterClockwise, {1.9f, 2.9f, 3.9f});
        // Each depth fits in an int32, but their sum of 6,000,000,000 does not. The key has to
        // clamp, since a wrapped one would sort at an arbitrary depth.
        h.Set(1, CounterClockwise, {2e9f, 2e9f, 2e9f});
        CollectVisibleFaces(&h.scene);
        const bool takesPart = type >= 2 && type <= 4;
        // This has to be an ASSERT: the lines below read two draw items, which are there only if
        // the count is right.
        ASSERT_EQ(h.scene.visibleCount, takesPart ? 2 : 0) << type;
        if (!takesPart) continue;
        const DrawItem& a = h.scene.drawItems[0];
        EXPECT_EQ(a.key, -6);  // depths truncate to 1, 2, 3
        EXPECT_EQ(a.faceIndex, 0);
        EXPECT_EQ(a.kind, 1);
        EXPECT_EQ(a.mesh, h.mesh);
        // Taken as unsigned, INT32_MIN is 0x80000000, the smallest of all negative keys, so the
        // clamped face still sorts ahead of every other negative key.
        EXPECT_EQ(h.scene.drawItems[1].key, INT32_MIN);  // a depth sum past int32 saturates to the farthest
    }
}

// The key is the negated depth sum, and the sort reads it as unsigned: -300 is 4294966996, -30 is
// 4294967266 and -3 is 4294967293. Ascending order therefore runs from far to near, and ties keep
// the order of collection.
TEST(Sort, FarthestFirstAndStableAmongEqualKeys)
{
    SetDrawTarget(100, 80, 80);
    HandFaces h(5);
    h.mesh->cullMode = KeepAll;
    h.Set(0, CounterClockwise, {10, 10, 10});     // -30
    h.Set(1, CounterClockwise, {100, 100, 100});  // -300
    h.Set(2, CounterClockwise, {10, 10, 10});     // -30, after face 0
    h.Set(3, CounterClockwise, {1, 1, 1});        // -3, the nearest possible
    h.Set(4, CounterClockwise, {100, 100, 100});  // -300, after face 1
    CollectVisibleFaces(&h.scene);
    SortDrawItems(&h.scene);
    const int32_t order[5] = {1, 4, 0, 2, 3};
    for (int i = 0; i < 5; i++) EXPECT_EQ(h.scene.drawItems[i].faceIndex, order[i]) << i;
}

TEST(Sort, MatchesAStableSortByUnsignedKey)
{
    Scene scene;
    InitScene(&scene);
    // The mesh has no vertices; what counts is its 5000 faces, which match the largest number of
    // items copied into scene.drawItems below.
    AddMesh(&scene, 0, 5000);
    std::mt19937 rng(8);
    for (int round = 0; round < 20; round++) {
        // The modulus is 5001, so n can be anything from 0 to 5000, the empty list and the full
        // one included.
        const int32_t n = int32_t(rng() % 5001);
        std::vector<DrawItem> items(n);
        for (int32_t i = 0; i < n; i++) {
            // few distinct keys in some rounds so that ties are common
            const int32_t key = (round % 2) ? -int32_t(3 + rng() % 20) : int32_t(rng());
            // The item's starting position is stored as its face index. Two items with equal keys
            // can then be told apart, and a swapped tie shows up. The mesh is null, so the sort
            // has to work from the item alone.
            items[i] = {key, i, 1, nullptr};
        }
        std::copy(items.begin(), items.end(), scene.drawItems);
        // Collection is bypassed here, so the count has to be set by hand to match the copied
        // items.
        scene.visibleCount = n;
        SortDrawItems(&scene);
        // Even rounds hold keys of both signs, where unsigned order puts the non-negative ones
        // first. A signed comparison would disagree there, while the all-negative keys of the odd
        // rounds would not show the difference.
        std::stable_sort(items.begin(), items.end(),
                         [](const DrawItem& a, const DrawItem& b) { return uint32_t(a.key) < uint32_t(b.key); });
        for (int32_t i = 0; i < n; i++) {
            ASSERT_EQ(scene.drawItems[i].key, items[i].key) << round << " " << i;
            ASSERT_EQ(scene.drawItems[i].faceIndex, items[i].faceIndex) << round << " " << i;
        }
    }
}

struct DispatchCase {
    uint8_t drawType, fillType, noFill;
    int expected;  // 0 nothing, 1 textured by texCoords, 2 lit, 3 textured by envCoords, 4 blended
};

TEST(Dispatch, FillTypesReachTheirRasterizer)
{
    InstallTestFadeTable();
    BuildLightTables();
    auto texture = CoordinateTexture();
    const ScreenPoint p[3] = {{5, 40}, {60, 50}, {20, 3}};  // counter-clockwise on screen
    // The texture and environment coordinates differ at every corner, so a dispatcher that passes
    // the wrong set paints different pixels.
    const int32_t tex[6] = {3, 7, 90, 20, 40, 100};
    const EnvCoord env[3] = {{128, 128}, {10, 200}, {250, 60}};
    // A zero in the last column covers three reasons for drawing nothing: a fill type without a
    // rasterizer here, the noFill flag, and draw type 3, which is collected but not painted.
    const DispatchCase cases[] = {
        {DrawFilled, FillTextured, 0, 1}, {DrawFilled, FillLit, 0, 2},      {DrawFilled, FillEnvironment, 0, 3},
        {DrawFilled, FillBlended, 0, 4},  {DrawFilled, FillFaceLight, 0, 0}, {DrawFilled, 5, 0, 0},
        {DrawFilled, FillTextured, 1, 0}, {3, FillTextured, 0, 0},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.drawType) << "/" << int(c.fillType) << "/" << int(c.noFill));
        PlainTarget expected(64, 64, 0x00336699);
        // Code 0 matches no case, so the expected target stays plain background and the comparison
        // then demands that nothing was drawn.
        switch (c.expected) {
        case 1:
            DrawTexturedTriangle(5, 40, 60, 50, 20, 3, 3, 7, 90, 20, 40, 100, texture.data(), expected.pixels.data());
            break;
        case 2:
            DrawLitTriangle(5, 40, 60, 50, 20, 3, 3, 7, 90, 20, 40, 100, 128, 128, 10, 200, 250, 60, texture.data(),
                            expected.pixels.data());
            break;
        case 3:
            // Environment fill uses the same rasterizer as case 1, with the three envCoords pairs
            // in place of the face's texCoords.
            DrawTexturedTriangle(5, 40, 60, 50, 20, 3, 128, 128, 10, 200, 250, 60, texture.data(),
                                 expected.pixels.data());
            break;
        case 4:
            DrawBlendedTriangle(5, 40, 60, 50, 20, 3, 3, 7, 90, 20, 40, 100, texture.data(), expected.pixels.data());
            break;
        }
        PlainTarget actual(64, 64, 0x00336699);
        HandFaces h(1);
        h.mesh->texture = texture.data();
        h.mesh->drawType = c.drawType;
        h.mesh->fillType = c.fillType;
        h.mesh->noFill = c.noFill;
        std::copy(tex, tex + 6, h.mesh->faces[0].texCoords);
        std::copy(env, env + 3, h.mesh->envCoords);
        h.Set(0, p, {4, 4, 4});
        DrawVisibleFaces(&h.scene, actual.pixels.data());
        EXPECT_EQ(h.scene.visibleCount, 1);  // collected and sorted even when nothing is drawn
        // The whole buffers are compared, so a stray pixel outside the triangle fails as surely as
        // a wrong one inside it.
        EXPECT_TRUE(actual.pixels == expected.pixels);
    }
}

TEST(Dispatch, WireframeDrawsTheFlaggedEdgesInOrder)
{
    InstallTestFadeTable();
    const ScreenPoint p[3] = {{5, 40}, {60, 50}, {20, 3}};
    const uint32_t colour = 0x00FF8020;
    for (int32_t flags : {1, 2, 4, 5, 7}) {
        PlainTarget expected(64, 64, 0x00102030);
        // The order AB, AC, BC is part of what is tested: the edges meet at the corners, and a
        // blended line mixes with whatever an earlier one left there.
        if (flags & EdgeAB) DrawBlendedLine(5, 40, 60, 50, colour, expected.pixels.data());
        if (flags & EdgeAC) DrawBlendedLine(5, 40, 20, 3, colour, expected.pixels.data());
        if (flags & EdgeBC) DrawBlendedLine(60, 50, 20, 3, colour, expected.pixels.data());
        PlainTarget actual(64, 64, 0x00102030);
        HandFaces h(1);
        h.mesh->drawType = DrawWireframe;
        h.mesh->lineColour = colour;
        h.mesh->faces[0].edgeFlags = flags;
        h.Set(0, p, {4, 4, 4});
        DrawVisibleFaces(&h.scene, actual.pixels.data());
        EXPECT_TRUE(actual.pixels == expected.pixels) << flags;
    }
    // edgeFlags 5 leaves the P0-P2 edge out: its midpoint keeps the background.
    PlainTarget t(64, 64, 0);
    HandFaces h(1);
    h.mesh->drawType = DrawWireframe;
    h.mesh->lineColour = colour;
    h.mesh->faces[0].edgeFlags = 5;
    h.Set(0, p, {4, 4, 4});
    DrawVisibleFaces(&h.scene, t.pixels.data());
    // The midpoint of (5, 40) and (20, 3) is (12.5, 21.5), so a line there would touch some of
    // these four pixels. Their OR is zero only if all four are still background.
    EXPECT_EQ(t.At(12, 21) | t.At(13, 21) | t.At(12, 22) | t.At(13, 22), 0u);
    // P0 also ends the P0-P1 edge, which is drawn. Without this check a target left wholly blank
    // would pass the one above.
    EXPECT_NE(t.At(5, 40), 0u);
}

TEST(Dispatch, NearerFacesArePaintedLast)
{
    SetDrawTarget(64, 64, 64);
    auto red = FlatTexture(0x00FF0000);
    auto green = FlatTexture(0x0000FF00);
    HandFaces h(2);
    h.mesh->texture = red.data();
    Mesh* other = AddTexturedMesh(&h.scene, 3, 1, DrawFilled, green.data());
    // Vertex indices count from zero within each mesh, so these refer to the second mesh's own
    // three points.
    other->faces[0] = {{0, 1, 2}, 7, {}};
    const ScreenPoint p[3] = {{0, 63}, {63, 63}, {0, 0}};  // counter-clockwise
    h.Set(0, p, {50, 50, 50});  // red, far
    h.Set(1, p, {50, 50, 50});  // red, far, a second face
    for (int k = 0; k < 3; k++) {
        other->screenPoints[k] = p[k];
        other->viewVertices[k] = {0, 0, 10};  // green, near, collected last
    }
    PlainTarget t(64, 64, 0);
    DrawVisibleFaces(&h.scene, t.pixels.data());
    EXPECT_EQ(t.At(10, 40), 0x0000FF00u);
    // The first half would pass even without sorting, because green is also collected last. Here
    // the key is -270 against -150 for red, so green must go first and red must cover it. The
    // target is not cleared in between, so red also has to overwrite the old green.
    for (int k = 0; k < 3; k++) other->viewVertices[k] = {0, 0, 90};  // now the green is farthest
    DrawVisibleFaces(&h.scene, t.pixels.data());
    EXPECT_EQ(t.At(10, 40), 0x00FF0000u);
}

TEST(Dispatch, EmptySceneDrawsNothing)
{
    SetDrawTarget(16, 16, 16);
    Scene scene;
    InitScene(&scene);
    // The fill value 7 is neither zero nor a likely colour, so clearing the target would be
    // noticed as well as drawing on it.
    PlainTarget t(16, 16, 7);
    RenderScene(&scene, t.pixels.data());
    EXPECT_EQ(scene.visibleCount, 0);
    for (uint32_t v : t.pixels) EXPECT_EQ(v, 7u);
}

}  // namespace

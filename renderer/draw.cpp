// draw.cpp: the per-frame entry point, face collection and culling, the back-to-front
// radix sort and the dispatch of each face to a rasterizer or the line drawer.
// There is no depth buffer: faces are drawn farthest first.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "images/drawtarget.h"
#include "process/process.h"
#include "renderer/raster_internal.h"
#include "renderer/renderer.h"

// Turns a scene's meshes into pixels in stages that hand over through the scene itself: collection
// fills drawItems and visibleCount, the sort reorders those items with sortBuffer as scratch, and
// drawing walks them in order. The stages must run in that sequence. Drawing only reads the scene,
// so one prepared list can serve several calls for different rows. Both buffers must already have
// room for each face that may be kept, which GrowDrawItems provides.
void RenderScene(Scene* scene, uint32_t* pixels)
{
    PrepareScene(scene);
    DrawSortedFaces(scene, pixels, 0, TargetHeight);
}

// The camera comes before the meshes that are handed it, and the meshes before collection, which
// reads their view depths and screen points.
void PrepareScene(Scene* scene)
{
    if (!LightTablesReady) BuildLightTables();
    UpdateCamera(scene->camera);
    for (int32_t i = 0; i < scene->meshCount; i++) UpdateMesh(scene->meshes[i], scene->camera);
    CollectVisibleFaces(scene);
    SortDrawItems(scene);
}

// Uses the camera and the meshes' vertices as they stand; a caller that moved either must update
// them first.
void DrawVisibleFaces(Scene* scene, uint32_t* pixels)
{
    if (!LightTablesReady) BuildLightTables();  // RenderScene builds them first; direct callers may not
    CollectVisibleFaces(scene);
    SortDrawItems(scene);
    DrawSortedFaces(scene, pixels, 0, TargetHeight);
}

void DrawSortedFaces(const Scene* scene, uint32_t* pixels, int32_t firstRow, int32_t endRow)
{
    const RasterPath& path = ChosenRasterPath();
    for (int32_t i = 0; i < scene->visibleCount; i++) {
        const DrawItem& item = scene->drawItems[i];
        if (item.kind != 1) continue;
        const Mesh* m = item.mesh;
        const Face& f = m->faces[item.faceIndex];
        const ScreenPoint p0 = m->screenPoints[f.indices[0]];
        const ScreenPoint p1 = m->screenPoints[f.indices[1]];
        const ScreenPoint p2 = m->screenPoints[f.indices[2]];
        if (m->drawType == DrawWireframe) {
            const uint32_t c = m->lineColour;
            if (f.edgeFlags & EdgeAB) DrawBlendedLineInRows(p0.x, p0.y, p1.x, p1.y, c, pixels, firstRow, endRow);
            if (f.edgeFlags & EdgeAC) DrawBlendedLineInRows(p0.x, p0.y, p2.x, p2.y, c, pixels, firstRow, endRow);
            if (f.edgeFlags & EdgeBC) DrawBlendedLineInRows(p1.x, p1.y, p2.x, p2.y, c, pixels, firstRow, endRow);
            continue;
        }
        if (m->drawType != DrawFilled || m->noFill) continue;
        // A face wholly above or below the rows drawn fills none of them: it is passed
        // over here, cheaper than in the rasterizer, for the bands that each draw a few
        // of the faces.
        const int32_t topY = std::min({p0.y, p1.y, p2.y}), bottomY = std::max({p0.y, p1.y, p2.y});
        if ((bottomY <= firstRow && firstRow >= 0) || topY >= endRow) continue;
        const int32_t* t = f.texCoords;
        const EnvCoord e0 = m->envCoords[f.indices[0]];
        const EnvCoord e1 = m->envCoords[f.indices[1]];
        const EnvCoord e2 = m->envCoords[f.indices[2]];
        switch (m->fillType) {
        case FillTextured:
            path.textured({p0.x, p0.y, {t[0], t[1]}}, {p1.x, p1.y, {t[2], t[3]}}, {p2.x, p2.y, {t[4], t[5]}},
                          m->texture, pixels, firstRow, endRow);
            break;
        case FillLit:
            path.lit({p0.x, p0.y, {t[0], t[1], e0.u, e0.v}}, {p1.x, p1.y, {t[2], t[3], e1.u, e1.v}},
                     {p2.x, p2.y, {t[4], t[5], e2.u, e2.v}}, m->texture, pixels, firstRow, endRow);
            break;
        case FillEnvironment:
            path.textured({p0.x, p0.y, {e0.u, e0.v}}, {p1.x, p1.y, {e1.u, e1.v}}, {p2.x, p2.y, {e2.u, e2.v}},
                          m->texture, pixels, firstRow, endRow);
            break;
        case FillBlended:
            path.blended({p0.x, p0.y, {t[0], t[1]}}, {p1.x, p1.y, {t[2], t[3]}}, {p2.x, p2.y, {t[4], t[5]}},
                         m->texture, pixels, firstRow, endRow);
            break;
        default:
            break;  // fill type 1 only prepares faceLight; nothing draws it
        }
    }
}

// Camera-space depth truncated toward zero, held in int32 range (NaN counts as 0,
// so its face is dropped).
static int64_t TruncDepth(float z)
{
    if (z != z) return 0;
    // As a float this limit rounds up to 2147483648, so the test catches just the values that do
    // not fit.
    if (z >= 2147483647.0f) return 2147483647;
    if (z <= -2147483648.0f) return -2147483647 - 1;
    return int64_t(z);
}

void CollectVisibleFaces(Scene* scene)
{
    const int64_t w = TargetWidth, h = TargetHeight;
    int32_t count = 0;
    for (int32_t mi = 0; mi < scene->meshCount; mi++) {
        Mesh* m = scene->meshes[mi];
        if (m->drawType < 2 || m->drawType > 4) continue;
        for (int32_t fi = 0; fi < m->faceCount; fi++) {
            const Face& f = m->faces[fi];
            const int64_t z0 = TruncDepth(m->viewVertices[f.indices[0]].z);
            const int64_t z1 = TruncDepth(m->viewVertices[f.indices[1]].z);
            const int64_t z2 = TruncDepth(m->viewVertices[f.indices[2]].z);
            // Truncation turns a depth of 0.9 into 0, so every corner needs a depth of at least 1.
            // One failing corner drops the whole face; it is not clipped.
            if (z0 <= 0 || z1 <= 0 || z2 <= 0) continue;
            const int64_t x0 = m->screenPoints[f.indices[0]].x, y0 = m->screenPoints[f.indices[0]].y;
            const int64_t x1 = m->screenPoints[f.indices[1]].x, y1 = m->screenPoints[f.indices[1]].y;
            const int64_t x2 = m->screenPoints[f.indices[2]].x, y2 = m->screenPoints[f.indices[2]].y;
            // A face goes only when all three corners lie beyond the same side, so a large one
            // that spans the target with no corner inside is kept.
            if (x0 < 0 && x1 < 0 && x2 < 0) continue;
            if (y0 < 0 && y1 < 0 && y2 < 0) continue;
            if (x0 >= w && x1 >= w && x2 >= w) continue;
            if (y0 >= h && y1 >= h && y2 >= h) continue;
            // 64-bit: points far off the target would overflow 32-bit products
            const int64_t d = (y1 - y2) * (x0 - x2) - (y0 - y2) * (x1 - x2);
            bool keep;
            // d is twice the signed area. Corners (0,0), (10,0), (0,10) give 100, clockwise with y
            // pointing down. A face seen edge-on gives 0 and survives only KeepAll.
            switch (m->cullMode) {
            case KeepAll: keep = true; break;
            case KeepCounterClockwise: keep = d < 0; break;
            case KeepClockwise: keep = d > 0; break;
            default: keep = false; break;
            }
            if (!keep) continue;
            // A depth sum beyond the int32 key saturates to the farthest key.
            int64_t key = -(z0 + z1 + z2);
            if (key < INT32_MIN) key = INT32_MIN;
            // Negated depth makes ascending order farthest first: depths 10, 20, 30 give -60,
            // ahead of -15 for 5, 5, 5.
            scene->drawItems[count++] = {int32_t(key), fi, 1, m};
        }
    }
    scene->visibleCount = count;
}

void RadixPass(int shift, int32_t count, const DrawItem* src, DrawItem* dst)
{
    int32_t counts[256];
    memset(counts, 0, sizeof counts);
    for (int32_t i = 0; i < count; i++) counts[(uint32_t(src[i].key) >> shift) & 255]++;
    int32_t sum = 0;
    // Counts become start positions: 2, 0, 3 turn into 0, 2, 2.
    for (int b = 0; b < 256; b++) {
        const int32_t c = counts[b];
        counts[b] = sum;
        sum += c;
    }
    // Walking forward keeps items with equal bytes in their earlier order, which the later passes
    // rely on. src and dst must be different buffers.
    for (int32_t i = 0; i < count; i++) dst[counts[(uint32_t(src[i].key) >> shift) & 255]++] = src[i];
}

void SortDrawItems(Scene* scene)
{
    const int32_t n = scene->visibleCount;
    // A pass over a byte that every key shares would keep the order as it is (the passes
    // are stable), so it is left out: depth sums of one scene mostly differ in the low
    // bytes only.
    uint32_t all = ~0u, any = 0;
    for (int32_t i = 0; i < n; i++) {
        all &= uint32_t(scene->drawItems[i].key);
        any |= uint32_t(scene->drawItems[i].key);
    }
    DrawItem* src = scene->drawItems;
    DrawItem* dst = scene->sortBuffer;
    for (int shift = 0; shift < 32; shift += 8) {
        if (((all ^ any) >> shift & 255) == 0) continue;
        RadixPass(shift, n, src, dst);
        std::swap(src, dst);
    }
    if (src != scene->drawItems) memcpy(scene->drawItems, src, size_t(n) * sizeof(DrawItem));
}

// faceCount is added to the capacity: 100, then 50, makes room for 150. visibleCount is left
// alone, so collect again before sorting or drawing.
void GrowDrawItems(Scene* scene, int32_t faceCount)
{
    // Both buffers are rebuilt every frame: nothing of the old contents is kept.
    free(scene->drawItems);
    free(scene->sortBuffer);
    scene->drawItemCapacity += faceCount;
    // At least one item is requested, since malloc(0) may return null and would look like a
    // failure.
    const size_t n = size_t(scene->drawItemCapacity > 0 ? scene->drawItemCapacity : 1);
    scene->drawItems = static_cast<DrawItem*>(malloc(n * sizeof(DrawItem)));
    scene->sortBuffer = static_cast<DrawItem*>(malloc(n * sizeof(DrawItem)));
    if (!scene->drawItems || !scene->sortBuffer) FatalError("out of memory (%zu draw items)", n);
}

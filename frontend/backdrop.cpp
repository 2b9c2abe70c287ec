// backdrop.cpp: the 3D backdrop, a textured grid under a rolling camera, rendered off
// screen and added into the lower right of the frame through an alpha map.
#include <algorithm>
#include <cstdlib>

#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/images.h"
#include "images/pixels.h"
#include "process/process.h"
#include "renderer/renderer.h"

int32_t BackdropWidth = 256;
int32_t BackdropHeight;
uint32_t* BackdropBuffer;
uint32_t* BackdropTexture;
uint8_t* BackdropAlpha;
Scene* BackdropScene;
Mesh* BackdropGrid;

// Degrees of roll per tick: the float nearest 1/140, the product rounded to float.
static const float RollPerTick = 1.0f / 140.0f;
static constexpr int32_t TextureSize = 256;  // the renderer's textures are 256 x 256
static constexpr int32_t GridCells = 10;
static constexpr float GridSize = 100.0f;
static constexpr float CameraHeight = 50.0f;  // above the grid's centre, looking straight down

void LoadBackdrop()
{
    BackdropTexture = LoadPictureOfSize("tex2.jpg", TextureSize, TextureSize);
    BackdropAlpha = LoadRaw("alpha.raw");
    int64_t alphaBytes = int64_t(LastImageWidth) * LastImageHeight;
    BuildBackdrop(BackdropTexture);
    CheckByteCount("alpha.raw", alphaBytes, int64_t(BackdropWidth) * BackdropHeight);
}

void BuildBackdrop(uint32_t* texture)
{
    BackdropWidth = 256;
    BackdropHeight = TargetHeight - BackdropTop;
    size_t pixels = std::max<size_t>(BackdropReserve, size_t(BackdropWidth) * size_t(BackdropHeight));
    BackdropBuffer = static_cast<uint32_t*>(calloc(pixels, sizeof(uint32_t)));
    BackdropScene = static_cast<Scene*>(calloc(1, sizeof(Scene)));
    if (!BackdropBuffer || !BackdropScene) FatalError("out of memory for the backdrop");
    InitScene(BackdropScene);
    BackdropGrid = AddGridMesh(BackdropScene, GridCells, GridSize, DrawFilled, texture);
}

void PoseBackdrop(Scene* scene, int32_t ticks)
{
    SetRotation(scene->meshes[0], 0, 0, 90);
    SetPosition(scene->camera, 0, CameraHeight, 0);
    SetTarget(scene->camera, 0, 0, 0);
    SetRoll(scene->camera, float(ticks) * RollPerTick);
}

void RenderBackdrop(int32_t ticks)
{
    PoseBackdrop(BackdropScene, ticks);
    SavedDrawTarget display;
    PushDrawTarget(BackdropWidth, BackdropHeight, BackdropHeight, &display);
    RenderScene(BackdropScene, BackdropBuffer);
    PopDrawTarget(display);
}

// The layer: posed and its faces sorted once a frame, then each band of the frame
// renders the buffer's rows it covers and adds them at once, while they are still in
// its core's cache. The buffer's rows are the frame's from BackdropTop on.
static void PrepareBackdrop(const FrameLayer& layer)
{
    PoseBackdrop(BackdropScene, layer.value);
    SavedDrawTarget display;
    PushDrawTarget(BackdropWidth, BackdropHeight, BackdropHeight, &display);
    PrepareScene(BackdropScene);
    PopDrawTarget(display);
}

static void DrawBackdropRows(const FrameLayer& layer, int32_t first, int32_t end, uint32_t* dst)
{
    const int32_t from = first - layer.y, to = end - layer.y;  // the buffer's rows
    SavedDrawTarget frame;
    PushDrawTarget(BackdropWidth, BackdropHeight, BackdropHeight, &frame);
    DrawSortedFaces(BackdropScene, BackdropBuffer, from, to);
    PopDrawTarget(frame);
    const ptrdiff_t skip = ptrdiff_t(from) * BackdropWidth;
    BlitAlphaAdd(layer.x, first, BackdropWidth, to - from, BackdropBuffer + skip, BackdropAlpha + skip, dst);
}

FrameLayer BackdropLayer(int32_t ticks)
{
    // The first render's light tables, built here, so that a failure is reported before
    // any band is drawn.
    if (!LightTablesReady) BuildLightTables();
    FrameLayer layer{};
    layer.x = TargetWidth / 2;
    layer.y = BackdropTop;
    layer.width = BackdropWidth;
    layer.height = BackdropHeight;
    layer.value = ticks;
    layer.prepare = PrepareBackdrop;
    layer.draw = DrawBackdropRows;
    layer.rowCost = 220;  // its render and its add
    layer.prepareCost = 4000;
    return layer;
}

void DrawBackdrop(uint32_t* dst)
{
    const FrameLayer layer = BackdropLayer(ElapsedTicks());
    DrawLayers(&layer, 1, dst);
}

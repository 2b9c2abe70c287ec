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

void DrawBackdrop(uint32_t* dst)
{
    RenderBackdrop(ElapsedTicks());
    BlitAlphaAdd(TargetWidth / 2, BackdropTop, BackdropWidth, BackdropHeight, BackdropBuffer, BackdropAlpha, dst);
}

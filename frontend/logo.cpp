// logo.cpp: the title logo, a grey-level picture recoloured every frame from a colour
// strip whose row colours cycle with time, and added to the frame.
#include <cstdlib>

#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/images.h"
#include "images/pixels.h"
#include "process/process.h"
#include "renderer/maths.h"

uint32_t* ColourStrip;
uint32_t* LogoPixels;
uint8_t* LogoShade;

// The float nearest 1/13000; the tick count is scaled by it in double precision.
static const float LogoTimeScale = 1.0f / 13000.0f;
static constexpr int32_t LogoCentreY = 50;

void LoadLogo()
{
    ColourStrip = LoadImage("streep.pcx");
    CheckPixelCount("streep.pcx", LastImageWidth, LastImageHeight, ColourStripLength);
    LogoPixels = LoadPictureOfSize("plenrow.jpg", LogoWidth, LogoHeight);
    LogoShade = static_cast<uint8_t*>(malloc(size_t(LogoWidth) * LogoHeight));
    if (!LogoShade) FatalError("out of memory for the logo");
    for (int32_t i = 0; i < LogoWidth * LogoHeight; i++) LogoShade[i] = uint8_t(LogoPixels[i] & 0xFF);
}

int32_t LogoPhase(int32_t ticks)
{
    double a = double(ticks) * double(LogoTimeScale);
    return int32_t(256.0 * (Cos(1.12312 * a) + Sin(0.21999 * a) + Sin(a)));
}

void LogoRowColours(int32_t phase, uint32_t* rows)
{
    // Two's-complement AND: a negative sum wraps into 0..255.
    for (int32_t i = 0; i < LogoHeight; i++) rows[i] = ColourStrip[uint32_t(i + phase) & 255u];
}

static void DrawLogoRows(const FrameLayer& layer, int32_t first, int32_t end, uint32_t* dst)
{
    uint32_t rows[LogoHeight];
    LogoRowColours(layer.value, rows);
    const int32_t skip = first - layer.y;
    BlitAddFaded(layer.x, first, LogoWidth, end - first, LogoShade + ptrdiff_t(skip) * LogoWidth, rows + skip, dst);
}

static FrameLayer LogoLayerAtPhase(int32_t phase)
{
    FrameLayer layer{};
    layer.x = TargetWidth / 2 - LogoWidth / 2;
    layer.y = LogoCentreY - LogoHeight / 2;
    layer.width = LogoWidth;
    layer.height = LogoHeight;
    layer.value = phase;
    layer.draw = DrawLogoRows;
    layer.rowCost = 52;
    return layer;
}

FrameLayer LogoLayer(int32_t ticks) { return LogoLayerAtPhase(LogoPhase(ticks)); }

// All of its rows at once; BlitAddFaded clips them to the target.
void DrawLogoAtPhase(int32_t phase, uint32_t* dst)
{
    const FrameLayer layer = LogoLayerAtPhase(phase);
    DrawLogoRows(layer, layer.y, layer.y + layer.height, dst);
}

void DrawLogo(uint32_t* dst) { DrawLogoAtPhase(LogoPhase(ElapsedTicks()), dst); }

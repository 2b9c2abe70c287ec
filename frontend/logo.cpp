// logo.cpp: the title logo, a grey-level picture recoloured every frame from a colour
// strip whose row colours cycle with time.
#include <cstdlib>

#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/images.h"
#include "images/pixels.h"
#include "process/process.h"
#include "renderer/maths.h"

uint32_t* ColourStrip;
uint32_t* LogoPixels;
uint32_t* LogoShade;
uint32_t* LogoColours;

// The float nearest 1/13000; the tick count is scaled by it in double precision.
static const float LogoTimeScale = 1.0f / 13000.0f;
static constexpr int32_t LogoCentreY = 50;

void LoadLogo()
{
    ColourStrip = LoadImage("streep.pcx");
    CheckPixelCount("streep.pcx", LastImageWidth, LastImageHeight, ColourStripLength);
    LogoPixels = LoadPictureOfSize("plenrow.jpg", LogoWidth, LogoHeight);
    LogoShade = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * LogoWidth * LogoHeight));
    if (!LogoShade) FatalError("out of memory for the logo");
    for (int32_t i = 0; i < LogoWidth * LogoHeight; i++) LogoShade[i] = LogoPixels[i] & 0xFF;
    BuildLogoColours();
}

// The colour of one grey level on a row of strip colour `colour`: the three bytes
// faded by the grey level's FadeTable row.
static uint32_t ShadedColour(uint32_t colour, uint32_t grey)
{
    const uint8_t* fade = FadeTable + (grey & 0xFF) * 256;
    return uint32_t(fade[(colour >> 16) & 0xFF]) << 16 | uint32_t(fade[(colour >> 8) & 0xFF]) << 8 |
           fade[colour & 0xFF];
}

void BuildLogoColours()
{
    if (!LogoColours) LogoColours = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * ColourStripLength * 256));
    if (!LogoColours) FatalError("out of memory for the logo");
    for (uint32_t e = 0; e < uint32_t(ColourStripLength); e++)
        for (uint32_t g = 0; g < 256; g++) LogoColours[e * 256 + g] = ShadedColour(ColourStrip[e], g);
}

int32_t LogoPhase(int32_t ticks)
{
    double a = double(ticks) * double(LogoTimeScale);
    return int32_t(256.0 * (Cos(1.12312 * a) + Sin(0.21999 * a) + Sin(a)));
}

void RecolourLogoPlain(int32_t phase)
{
    for (int32_t i = 0; i < LogoHeight; i++) {
        // Two's-complement AND: a negative sum wraps into 0..255.
        uint32_t colour = ColourStrip[uint32_t(i + phase) & 255u];
        uint32_t red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
        const uint32_t* shade = LogoShade + i * LogoWidth;
        uint32_t* out = LogoPixels + i * LogoWidth;
        for (int32_t j = 0; j < LogoWidth; j++) {
            const uint8_t* fade = FadeTable + (shade[j] & 0xFF) * 256;
            out[j] = uint32_t(fade[red]) << 16 | uint32_t(fade[green]) << 8 | fade[blue];
        }
    }
}

// The same bytes as RecolourLogoPlain: each row's strip colour, faded by every grey
// level, is a row of LogoColours, so that a logo pixel costs one look-up.
void RecolourLogo(int32_t phase)
{
    for (int32_t i = 0; i < LogoHeight; i++) {
        const uint32_t* colours = LogoColours + (uint32_t(i + phase) & 255u) * 256;
        const uint32_t* shade = LogoShade + i * LogoWidth;
        uint32_t* out = LogoPixels + i * LogoWidth;
#pragma GCC unroll 8
        for (int32_t j = 0; j < LogoWidth; j++) out[j] = colours[shade[j] & 0xFF];
    }
}

void DrawLogo(uint32_t* dst)
{
    RecolourLogo(LogoPhase(ElapsedTicks()));
    BlitAdd(TargetWidth / 2 - LogoWidth / 2, LogoCentreY - LogoHeight / 2, LogoWidth, LogoHeight, LogoPixels,
            dst);
}

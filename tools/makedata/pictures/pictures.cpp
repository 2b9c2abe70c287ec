// pictures.cpp: the data builder's pictures, in the order the disk lists them.
#include "tools/makedata/makedata.h"
#include "tools/makedata/pictures/paint.h"

#include <cstdio>

static void AddPcx(std::vector<OutputFile>& out, const char* name, const Picture& picture)
{
    out.push_back({name, EncodePcx(picture.width, picture.height, PictureBytes(picture))});
}

static void AddJpeg(std::vector<OutputFile>& out, const char* name, const Picture& picture, int quality)
{
    out.push_back({name, EncodeJpeg(picture.width, picture.height, PictureBytes(picture), quality)});
}

// Quality 98 with full colour resolution: at 95 and below the ground's fine grain
// turns into faint 8 x 8 blotches once its levels are stretched; from 97 up the
// picture comes back within a level of what was painted on average, and at 98 the
// small light print on the darkest ground rings by no more than 8 levels (13 at 97).
constexpr int JpegQuality = 98;

void MakePictures(std::vector<OutputFile>& out, const std::vector<double>& trackSeconds)
{
    if (int(trackSeconds.size()) != TrackCount)
        PictureFailure("the captions need the lengths of %d pieces, given %zu", TrackCount, trackSeconds.size());
    AddPcx(out, "loading.pcx", PaintLoading());
    AddJpeg(out, "bg2.jpg", PaintBackground(), JpegQuality);
    // The program stamps the track zones itself; everything else means "no zone".
    AddPcx(out, "curmap.pcx", NewPicture(ScreenWidth, ScreenHeight, {0, 0, 0}));
    for (int row = 0; row < TrackCount; row++) {
        char name[16];
        snprintf(name, sizeof(name), "cap%02d.pcx", row + 1);
        AddPcx(out, name, PaintCaption(row, trackSeconds[size_t(row)]));
    }
    AddPcx(out, "streep.pcx", PaintStrip());
    // Only the blue byte is read, as a grey level; the logo is stored grey.
    Mask shades = PaintLogoShades();
    Picture logo = NewPicture(LogoWidth, LogoHeight, {0, 0, 0});
    for (size_t i = 0; i < shades.value.size(); i++)
        logo.rgb[i * 3] = logo.rgb[i * 3 + 1] = logo.rgb[i * 3 + 2] = shades.value[i];
    AddJpeg(out, "plenrow.jpg", logo, JpegQuality);
    AddJpeg(out, "tex2.jpg", PaintTexture(), JpegQuality);
    out.push_back({"alpha.raw", PaintAlpha()});
}

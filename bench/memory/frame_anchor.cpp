// frame_anchor: the least an SDL program can be that shows the disk's frame: one
// 512 x 384 window, one streaming texture filled once, presented until Escape or the
// window's close. bench/rss.sh measures its resident size beside the disk's.
//   frame_anchor default    the renderer SDL picks by itself
//   frame_anchor software   SDL's software renderer (SDL's own window framebuffer)
//   frame_anchor plain      the software renderer over the X server's own pixels
//                           (no 3D acceleration of the window framebuffer)
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "default";
    Uint32 flags = 0;
    if (strcmp(mode, "software") == 0 || strcmp(mode, "plain") == 0) {
        flags = SDL_RENDERER_SOFTWARE;
        if (strcmp(mode, "plain") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else if (strcmp(mode, "default") != 0) {
        fprintf(stderr, "usage: frame_anchor [default|software|plain]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "frame_anchor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("frame anchor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 512, 384, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, flags) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, 512, 384) : nullptr;
    if (!texture) {
        fprintf(stderr, "frame_anchor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    printf("frame_anchor %s: renderer %s\n", mode, info.name);
    fflush(stdout);

    std::vector<uint32_t> pixels(512 * 384);
    for (int y = 0; y < 384; y++)
        for (int x = 0; x < 512; x++) pixels[y * 512 + x] = uint32_t(x / 2) << 16 | uint32_t(y * 2 / 3) << 8 | 0x80;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 512 * 4);
    for (bool running = true; running;) {
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, 100)) continue;
        if (event.type == SDL_QUIT) running = false;
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) running = false;
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

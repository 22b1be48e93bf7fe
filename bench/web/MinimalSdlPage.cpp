// The baseline of the first-screen benchmark: the least an Emscripten page
// with SDL2 does before its first picture (a window on the canvas, one
// cleared frame shown), built with the same SDL2 and served the same way.

#include <SDL.h>
#include <emscripten/emscripten.h>

#include <cstdio>

namespace {

SDL_Renderer* g_renderer = nullptr;

void Frame() {
    SDL_SetRenderDrawColor(g_renderer, 31, 111, 120, 255);
    SDL_RenderClear(g_renderer);
    SDL_RenderPresent(g_renderer);
    std::puts("Frame drawn: MinimalPage");
    emscripten_cancel_main_loop();
}

} // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("minimal", 0, 0, 412, 915, SDL_WINDOW_ALLOW_HIGHDPI);
    g_renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!g_renderer)
        return 1;
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}

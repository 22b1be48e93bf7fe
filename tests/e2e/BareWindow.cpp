// The baseline of the idle checks: a bare SDL window of the app's size with
// the same kind of renderer, drawn once, that then only waits for events
// (and draws again when uncovered); it says "Frame drawn: Bare Window" on
// stderr once it has drawn the first time.
//   e2e-bare-window [WIDTHxHEIGHT [accelerated|software]]   (default accelerated)

#include <SDL.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    int width = 540;
    int height = 960;
    const bool software = argc > 2 && std::strcmp(argv[2], "software") == 0;
    if ((argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) ||
        (argc > 2 && !software && std::strcmp(argv[2], "accelerated") != 0)) {
        std::fprintf(stderr, "usage: %s [WIDTHxHEIGHT [accelerated|software]]\n", argv[0]);
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
        return 1;
    }
    if (software)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); // straight to the window, no GL texture
    SDL_Window* window = SDL_CreateWindow("Bare Window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED)
               : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
        return 1;
    }
    const auto draw = [&] {
        SDL_SetRenderDrawColor(renderer, 251, 246, 238, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
    };
    draw();
    // As the app logs its first frame, so that start-up can be timed alike.
    std::fprintf(stderr, "Frame drawn: Bare Window\n");
    std::fflush(stderr);
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT)
            break;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
            draw();
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

#pragma once
// The page's QR decoder (see QrDecoder.cpp beside this file): the decoding
// library runs in a Web Worker of its own, a second small program that is
// fetched once the app's first screen is drawn, so the app's own download
// holds none of it.

#include <cstdint>

namespace engine {

// Starts fetching the decoder's worker program, so that the first decode
// does not wait for it. Any thread; cheap when it is loading or loaded.
void PrepareWebQrDecoder();

// Between the page side (WebQrDecoder.js) and the decoder worker: a request
// that a worker thread fills in and then waits on. The worker reads the
// picture straight from the app's memory, writes its answer into `answer`
// and then sets `state`, which it wakes the waiting thread on.
struct WebQrRequest {
    std::int32_t state = 0; // 0 pending, 1 answered, 2 failed (`answer` holds the reason)
    std::int32_t answerSize = 0;
    const std::uint8_t* rgba = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t all = 0; // every code of the picture, or the first only
    std::int32_t answerCapacity = 0;
    std::uint8_t* answer = nullptr;
};

} // namespace engine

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

// The requests' way to the decoder worker, in the app's memory: a thread
// puts a request's address into a free slot, bumps `wake` and wakes it;
// the worker, which waits on `wake` between decodes, takes the requests
// from the slots itself, so that the page's main thread (busy drawing) is
// not on the way. `alive` is 1 while a worker takes requests; while it is
// 0, the thread asks the page to start one (WebQrDecoder.js), which also
// answers the requests left when a worker is lost.
struct WebQrMailbox {
    static constexpr int kSlots = 8;
    std::int32_t wake = 0;
    std::int32_t alive = 0;
    std::int32_t current = 0; // the request the worker is answering, 0 when none
    std::int32_t slots[kSlots] = {};
};

} // namespace engine

// QrDecoder on the page: the same contract as the desktop decoder, with the
// decoding itself in a Web Worker of its own (the decoder program in
// qrworker/, the same QrDecoder code with the decoding library, built as a
// second small program beside the app). The app's download then holds none
// of the library: the worker program is fetched once the first screen is
// drawn (WebQrDecoder.js), or by the first camera (PrepareWebQrDecoder) or
// decode that comes sooner.
//
// A decode runs on the calling thread's behalf: the request is put into the
// mailbox in the app's shared memory (WebQrDecoder.h), where the worker
// takes it; the worker reads the picture straight from the app's memory,
// writes its answer into the request and wakes the caller, which waits
// meanwhile. The page's main thread is asked only to start a worker when
// none runs (a non-blocking hand-over, WebQrDecoder.js). The main thread
// itself must not wait, so a decode asked for there fails at once with a
// message.

#include "engine/media/QrDecoder.h"

#include "engine/media/QrPicture.h"

#include "engine/media/web/WebQrDecoder.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" {
// WebQrDecoder.js: handed to the main thread, returns at once.
void bc_qr_prepare(engine::WebQrMailbox* mailbox);
}

namespace engine {

// The page side and the worker read the request as 32-bit words at these places.
static_assert(offsetof(WebQrRequest, state) == 0 && offsetof(WebQrRequest, answerSize) == 4 &&
              offsetof(WebQrRequest, rgba) == 8 && offsetof(WebQrRequest, width) == 12 &&
              offsetof(WebQrRequest, height) == 16 && offsetof(WebQrRequest, all) == 20 &&
              offsetof(WebQrRequest, answerCapacity) == 24 && offsetof(WebQrRequest, answer) == 28);
static_assert(offsetof(WebQrMailbox, wake) == 0 && offsetof(WebQrMailbox, alive) == 4 &&
              offsetof(WebQrMailbox, current) == 8 && offsetof(WebQrMailbox, slots) == 12 &&
              WebQrMailbox::kSlots == 8);

using qr_picture::SetError;

namespace {

WebQrMailbox& Mailbox() {
    static WebQrMailbox mailbox;
    return mailbox;
}

// Asks the page to start a worker unless one takes requests; the page
// starts one at most every few seconds after a loss.
void StartWorkerIfNone(WebQrMailbox& box) {
    if (__atomic_load_n(&box.alive, __ATOMIC_SEQ_CST) == 0)
        bc_qr_prepare(&box);
}

// Puts the request into a free slot and wakes the worker; false when every
// slot is taken.
bool Post(WebQrMailbox& box, WebQrRequest* request) {
    const auto address = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(request));
    for (std::int32_t& slot : box.slots) {
        std::int32_t empty = 0;
        if (__atomic_compare_exchange_n(&slot, &empty, address, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
            __atomic_add_fetch(&box.wake, 1, __ATOMIC_SEQ_CST);
            emscripten_futex_wake(&box.wake, 1);
            StartWorkerIfNone(box);
            return true;
        }
    }
    return false;
}

// Long enough for the worker program's first download on a slow network.
constexpr double kAnswerTimeoutMs = 30000.0;
// The most an answer holds: a QR code's text is under 8 KB even as UTF-8 of
// the densest code, and a printed page holds a handful of codes.
constexpr std::int32_t kAnswerCapacity = 256 * 1024;

std::int32_t ReadInt(const std::uint8_t* at) {
    std::int32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Asks the worker and waits for its answer: the codes found (`all`: every
// one, else the first only), or nothing with `error` set.
std::optional<std::vector<QrCodeFound>> Ask(const std::uint8_t* rgba, int width, int height, bool all,
                                            std::string* error) {
    if (emscripten_is_main_browser_thread()) {
        SetError(error, "QR decode: not on the page's main thread (it must not wait)");
        return std::nullopt;
    }
    // The worker writes into the request until it answers: a request that
    // times out is left to it (never freed), so a late answer lands in
    // memory that is still the request's.
    auto request = std::make_unique<WebQrRequest>();
    auto answer = std::make_unique<std::uint8_t[]>(kAnswerCapacity);
    request->rgba = rgba;
    request->width = width;
    request->height = height;
    request->all = all ? 1 : 0;
    request->answerCapacity = kAnswerCapacity;
    request->answer = answer.get();
    WebQrMailbox& box = Mailbox();
    if (!Post(box, request.get())) {
        SetError(error, "QR decode: too many decodes at once");
        return std::nullopt;
    }

    const double deadline = emscripten_get_now() + kAnswerTimeoutMs;
    for (;;) {
        const std::int32_t state = __atomic_load_n(&request->state, __ATOMIC_SEQ_CST);
        if (state != 0)
            break;
        const double left = deadline - emscripten_get_now();
        if (left <= 0) {
            request.release();
            answer.release();
            SetError(error, "QR decode: the decoder did not answer within 30 s");
            return std::nullopt;
        }
        emscripten_futex_wait(&request->state, 0, left < 1000.0 ? left : 1000.0);
        // A worker lost meanwhile: the page starts the next one in its time.
        StartWorkerIfNone(box);
    }

    const std::int32_t size = std::min(request->answerSize, kAnswerCapacity);
    const std::uint8_t* at = answer.get();
    if (request->state != 1) {
        SetError(error, std::string(reinterpret_cast<const char*>(at), static_cast<std::size_t>(size)));
        return std::nullopt;
    }
    // Records of left, top, right, bottom, text length (32-bit each), text.
    std::vector<QrCodeFound> found;
    std::int32_t offset = 0;
    while (offset + 20 <= size) {
        QrCodeFound code;
        code.left = ReadInt(at + offset);
        code.top = ReadInt(at + offset + 4);
        code.right = ReadInt(at + offset + 8);
        code.bottom = ReadInt(at + offset + 12);
        const std::int32_t length = ReadInt(at + offset + 16);
        offset += 20;
        if (length < 0 || length > size - offset) {
            SetError(error, "QR decode: the decoder's answer is cut short");
            return std::nullopt;
        }
        code.text.assign(reinterpret_cast<const char*>(at + offset), static_cast<std::size_t>(length));
        offset += length;
        found.push_back(std::move(code));
    }
    return found;
}

} // namespace

void PrepareWebQrDecoder() {
    static std::atomic<bool> asked{false};
    if (!asked.exchange(true))
        bc_qr_prepare(&Mailbox());
}

std::optional<std::string> QrDecoder::Decode(const std::uint8_t* rgba, int width, int height,
                                             std::string* error) const {
    SetError(error, {});
    if (!qr_picture::Usable(rgba, width, height, error))
        return std::nullopt;
    auto found = Ask(rgba, width, height, false, error);
    if (!found || found->empty())
        return std::nullopt;
    return std::move(found->front().text);
}

std::vector<QrCodeFound> QrDecoder::DecodeAll(const std::vector<std::uint8_t>& rgba, int width, int height,
                                              std::string* error) const {
    SetError(error, {});
    if (!qr_picture::HoldsPicture(rgba, width, height, error))
        return {};
    auto found = Ask(rgba.data(), width, height, true, error);
    return found ? std::move(*found) : std::vector<QrCodeFound>{};
}

} // namespace engine

// The mailbox's address, for the page side that starts the worker before
// any decode (WebQrDecoder.js).
extern "C" EMSCRIPTEN_KEEPALIVE engine::WebQrMailbox* bc_qr_mailbox() {
    return &engine::Mailbox();
}

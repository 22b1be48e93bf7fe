// QrDecoder on the page: the same contract as the desktop decoder, with the
// decoding itself in a Web Worker of its own (the decoder program in
// qrworker/, the same QrDecoder code with the decoding library, built as a
// second small program beside the app). The app's download then holds none
// of the library: the worker program is fetched once the first screen is
// drawn (WebQrDecoder.js), or by the first camera (PrepareWebQrDecoder) or
// decode that comes sooner.
//
// A decode runs on the calling thread's behalf: the request goes to the
// page's main thread (a non-blocking hand-over, WebQrDecoder.js), which
// passes it on to the worker; the worker reads the picture straight from
// the app's shared memory, writes its answer into the request and wakes the
// caller, which waits meanwhile. The main thread itself must not wait, so a
// decode asked for there fails at once with a message.

#include "engine/media/QrDecoder.h"

#include "engine/media/web/WebQrDecoder.h"

#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

extern "C" {
// WebQrDecoder.js; both are handed to the main thread and return at once.
void bc_qr_prepare();
void bc_qr_post(engine::WebQrRequest* request);
}

namespace engine {

// The page side and the worker read the request as 32-bit words at these places.
static_assert(offsetof(WebQrRequest, state) == 0 && offsetof(WebQrRequest, answerSize) == 4 &&
              offsetof(WebQrRequest, rgba) == 8 && offsetof(WebQrRequest, width) == 12 &&
              offsetof(WebQrRequest, height) == 16 && offsetof(WebQrRequest, all) == 20 &&
              offsetof(WebQrRequest, answerCapacity) == 24 && offsetof(WebQrRequest, answer) == 28);

namespace {

// Long enough for the worker program's first download on a slow network.
constexpr double kAnswerTimeoutMs = 30000.0;
// The most an answer holds: a QR code's text is under 8 KB even as UTF-8 of
// the densest code, and a printed page holds a handful of codes.
constexpr std::int32_t kAnswerCapacity = 256 * 1024;

void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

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
    bc_qr_post(request.get());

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
        bc_qr_prepare();
}

std::optional<std::string> QrDecoder::Decode(const std::uint8_t* rgba, int width, int height,
                                             std::string* error) const {
    SetError(error, {});
    if (!rgba || width <= 0 || height <= 0) {
        SetError(error,
                 "QR decode: empty picture (" + std::to_string(width) + "x" + std::to_string(height) + ")");
        return std::nullopt;
    }
    if (width > std::numeric_limits<int>::max() / 4 / height) {
        SetError(error, "QR decode: picture too large");
        return std::nullopt;
    }
    auto found = Ask(rgba, width, height, false, error);
    if (!found || found->empty())
        return std::nullopt;
    return std::move(found->front().text);
}

std::optional<std::string> QrDecoder::Decode(const std::vector<std::uint8_t>& rgba, int width, int height,
                                             std::string* error) const {
    const auto expected = static_cast<std::size_t>(width > 0 ? width : 0) *
                          static_cast<std::size_t>(height > 0 ? height : 0) * 4;
    if (width > 0 && height > 0 && rgba.size() != expected) {
        SetError(error, "QR decode: the buffer holds " + std::to_string(rgba.size()) + " bytes, " +
                            std::to_string(width) + "x" + std::to_string(height) + " RGBA needs " +
                            std::to_string(expected));
        return std::nullopt;
    }
    return Decode(rgba.empty() ? nullptr : rgba.data(), width, height, error);
}

std::vector<QrCodeFound> QrDecoder::DecodeAll(const std::vector<std::uint8_t>& rgba, int width, int height,
                                              std::string* error) const {
    SetError(error, {});
    const auto expected = static_cast<std::size_t>(width > 0 ? width : 0) *
                          static_cast<std::size_t>(height > 0 ? height : 0) * 4;
    if (width <= 0 || height <= 0 || rgba.size() != expected) {
        SetError(error, "QR decode: the buffer does not hold a " + std::to_string(width) + "x" +
                            std::to_string(height) + " RGBA picture");
        return {};
    }
    auto found = Ask(rgba.data(), width, height, true, error);
    return found ? std::move(*found) : std::vector<QrCodeFound>{};
}

} // namespace engine

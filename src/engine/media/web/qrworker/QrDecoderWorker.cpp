// The decoder worker's program (bookcompanion-qr.js/.wasm): the desktop
// QrDecoder with its decoding library, nothing else. Its page side
// (pre.js) copies a picture from the app's memory into Pixels() and asks
// Answer() for the codes in it.

#include "engine/media/QrDecoder.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t>& Picture() {
    static std::vector<std::uint8_t> picture;
    return picture;
}

std::vector<std::uint8_t>& AnswerBytes() {
    static std::vector<std::uint8_t> answer;
    return answer;
}

void PutInt(std::vector<std::uint8_t>& out, std::int32_t value) {
    std::uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

void PutCode(std::vector<std::uint8_t>& out, const engine::QrCodeFound& code) {
    PutInt(out, code.left);
    PutInt(out, code.top);
    PutInt(out, code.right);
    PutInt(out, code.bottom);
    PutInt(out, static_cast<std::int32_t>(code.text.size()));
    out.insert(out.end(), code.text.begin(), code.text.end());
}

} // namespace

extern "C" {

// Room for a picture of `bytes` bytes; 0 when there is no memory for it.
EMSCRIPTEN_KEEPALIVE std::uint8_t* bc_qr_worker_pixels(std::int32_t bytes) {
    if (bytes <= 0)
        return nullptr;
    Picture().assign(static_cast<std::size_t>(bytes), 0);
    return Picture().data();
}

// Decodes the picture in Pixels(): 1 with records of the codes found (left,
// top, right, bottom and the text's length as 32-bit numbers, then the text;
// `all`: every code, else the first only), 2 with the reason it could not be
// decoded. The answer's bytes are at *answer, *size of them, until the next call.
EMSCRIPTEN_KEEPALIVE std::int32_t bc_qr_worker_decode(std::int32_t width, std::int32_t height,
                                                      std::int32_t all, const std::uint8_t** answer,
                                                      std::int32_t* size) {
    const engine::QrDecoder decoder;
    std::string error;
    std::vector<std::uint8_t>& out = AnswerBytes();
    out.clear();
    if (all) {
        for (const engine::QrCodeFound& code : decoder.DecodeAll(Picture(), width, height, &error))
            PutCode(out, code);
    } else if (auto text = decoder.Decode(Picture(), width, height, &error)) {
        engine::QrCodeFound code;
        code.text = std::move(*text);
        PutCode(out, code);
    }
    std::int32_t status = 1;
    if (out.empty() && !error.empty()) {
        out.assign(error.begin(), error.end());
        status = 2;
    }
    *answer = out.data();
    *size = static_cast<std::int32_t>(out.size());
    return status;
}

} // extern "C"

// A transfer's body and end: the same on the desktop (curl, HttpService.cpp)
// and on the page (fetch, web/HttpServiceWeb.cpp), which differ only in how
// the bytes arrive.

#include "engine/net/HttpTransfer.h"

#include "engine/core/FrameWake.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::detail {

namespace {

// Bodies announced bigger than this are not reserved for up front; they
// still arrive, the buffer just grows as they do.
constexpr std::int64_t kMaxReserve = 64 << 20;

} // namespace

const std::string* HeaderValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return &value;
    return nullptr;
}

bool OpenBodyFile(HttpTransfer& t, long responseCode) {
    const std::string local = Files::ToLocalPath(t.filePath);
    t.fileOpened = true;
    bool append = false;
    if (t.appendAt && responseCode == 206) {
        const std::string* range = HeaderValue(t.headers, "Content-Range");
        const std::string from = "bytes " + std::to_string(*t.appendAt) + "-";
        if (!range || range->rfind(from, 0) != 0) {
            t.writeError = "The answer is not the rest of " + local +
                           " (Content-Range: " + (range ? *range : std::string("none")) + ", expected " +
                           from + "...)";
            return false;
        }
        append = true;
    }
    t.fileFd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (t.fileFd < 0) {
        t.writeErrno = errno;
        t.writeError = "Could not write " + local + ": " + std::strerror(errno);
        return false;
    }
    if (append) {
        struct stat info {};
        if (::fstat(t.fileFd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != *t.appendAt) {
            t.writeError = "Could not resume " + local + ": it no longer holds the " +
                           std::to_string(*t.appendAt) + " bytes the range continues";
            return false;
        }
    }
    return true;
}

bool TakeBodyPiece(HttpTransfer& t, const std::uint8_t* data, std::size_t length, long responseCode,
                   std::int64_t expected) {
    switch (t.bodyMode) {
    case eHttpBody::Discard:
        break;
    case eHttpBody::Memory:
    case eHttpBody::Texture:
        if (t.buffer.empty() && expected > 0 && expected <= kMaxReserve)
            t.buffer.reserve(static_cast<std::size_t>(expected));
        t.buffer.insert(t.buffer.end(), data, data + length);
        break;
    case eHttpBody::File:
        if (t.appendAt && !t.fileOpened && responseCode >= 300)
            break; // a resume keeps its file from an error answer's body
        if (!t.fileOpened && !OpenBodyFile(t, responseCode))
            return false;
        if (t.fileFd < 0)
            return false;
        if (!Files::WriteFully(t.fileFd, data, length)) {
            t.writeErrno = errno;
            t.writeError = "Could not write " + Files::ToLocalPath(t.filePath) + ": " + std::strerror(errno);
            return false;
        }
        break;
    }
    return true;
}

bool Conclude(HttpTransfer& t, HttpOutcome& o, bool aborted, const std::string& connectionError) {
    aborted = aborted || t.abortRequested.load();
    const bool transferOk = !aborted && connectionError.empty() && t.writeError.empty();
    // An empty body still makes its (empty) file; HEAD has no body to write.
    if (transferOk && o.responseCode < (t.appendAt ? 300 : 400) && t.method == eHttpMethod::Get &&
        t.bodyMode == eHttpBody::File && !t.fileOpened)
        OpenBodyFile(t, o.responseCode);
    if (t.fileFd >= 0) {
        if (::close(t.fileFd) != 0 && t.writeError.empty()) {
            t.writeErrno = errno;
            t.writeError = "Could not write " + Files::ToLocalPath(t.filePath) + ": " + std::strerror(errno);
        }
        t.fileFd = -1;
    }

    if (aborted) {
        o.result = eHttpResult::Aborted;
        o.error = "Request aborted";
    } else if (!t.writeError.empty()) {
        o.result = eHttpResult::DataProcessingError;
        o.error = t.writeError;
        o.fileErrno = t.writeErrno;
    } else if (!connectionError.empty()) {
        o.result = eHttpResult::ConnectionError;
        o.error = connectionError;
    } else if (o.responseCode >= 400) {
        o.result = eHttpResult::ProtocolError;
        o.error = t.statusLine.empty() ? "HTTP error " + std::to_string(o.responseCode) : t.statusLine;
    } else if (t.bodyMode == eHttpBody::Texture) {
        return false;
    } else {
        o.result = eHttpResult::Success;
    }
    if (t.bodyMode == eHttpBody::Memory)
        o.body = std::move(t.buffer);
    t.buffer = {};
    return true;
}

void DecodeTexture(HttpOutcome& o, const std::vector<std::uint8_t>& bytes, const ImageDecodeOptions& options,
                   const std::string& url) {
    auto image = ImageCodec::DecodeImage(bytes, options);
    const auto declared = image ? std::nullopt : ImageCodec::ReadSize(bytes);
    const int maxSide = std::min(options.maxSide, ImageCodec::kMaxImageSide);
    if (declared && (declared->width > maxSide || declared->height > maxSide)) {
        o.result = eHttpResult::DataProcessingError;
        o.error = "The image from " + url + " declares " + std::to_string(declared->width) + " x " +
                  std::to_string(declared->height) + " pixels, more than the " + std::to_string(maxSide) +
                  " x " + std::to_string(maxSide) + " allowed";
    } else if (image) {
        auto tex = std::make_shared<Texture>();
        tex->SetPixels(image->width, image->height, std::move(image->rgba));
        o.texture = std::move(tex);
        o.result = eHttpResult::Success;
    } else {
        o.result = eHttpResult::DataProcessingError;
        o.error = "Could not decode the image from " + url + " (" + std::to_string(bytes.size()) +
                  " bytes, not a readable PNG or JPEG)";
    }
}

void Publish(HttpTransfer& t, HttpOutcome o) {
    {
        std::lock_guard lock(t.mutex);
        t.outcome = std::move(o);
        t.finished = true;
    }
    FrameWake::Post(); // published as done at the next frame start
}

} // namespace engine::detail

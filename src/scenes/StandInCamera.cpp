#include "scenes/StandInCamera.h"

#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/media/CameraFeed.h"
#include "engine/sys/ThreadPool.h"
#include "engine/ui/Image.h"
#include "qr/QRReader.h"
#include "qr/VideoAddress.h"
#include "scenes/Theme.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>

using engine::Log;

namespace scenes {

namespace {

// The sheets' file name part for a title: lower case letters and digits,
// "_" for every run of anything else.
std::string Slug(const std::string& title) {
    std::string out;
    for (unsigned char c : title) {
        if (std::isalnum(c) && c < 0x80)
            out += static_cast<char>(std::tolower(c));
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

// `content` in the middle of a white square `side` pixels wide (cut to it
// when larger), its centre at `centre` of the square's height: every
// picture the stand-in camera delivers has that one size, as a camera's do.
engine::Texture Framed(const engine::Texture& content, int side, double centre = 0.5) {
    engine::Texture frame(side, side);
    auto& dst = frame.MutablePixels();
    std::fill(dst.begin(), dst.end(), std::uint8_t{255});
    const int w = std::min(content.Width(), side);
    const int h = std::min(content.Height(), side);
    const int sx = (content.Width() - w) / 2;
    const int sy = (content.Height() - h) / 2;
    const int dx = (side - w) / 2;
    const int dy = std::clamp(static_cast<int>(side * centre) - h / 2, 0, side - h);
    for (int y = 0; y < h; ++y)
        std::copy_n(content.Pixels().begin() +
                        (static_cast<std::ptrdiff_t>(sy + y) * content.Width() + sx) * 4,
                    w * 4, dst.begin() + (static_cast<std::ptrdiff_t>(dy + y) * side + dx) * 4);
    return frame;
}

engine::Texture Cropped(const engine::Texture& in, int left, int top, int right, int bottom) {
    left = std::clamp(left, 0, in.Width());
    right = std::clamp(right, left, in.Width());
    top = std::clamp(top, 0, in.Height());
    bottom = std::clamp(bottom, top, in.Height());
    engine::Texture out(right - left, bottom - top);
    auto& dst = out.MutablePixels();
    for (int y = top; y < bottom; ++y)
        std::copy_n(in.Pixels().begin() + (static_cast<std::ptrdiff_t>(y) * in.Width() + left) * 4,
                    (right - left) * 4,
                    dst.begin() + static_cast<std::ptrdiff_t>(y - top) * (right - left) * 4);
    return out;
}

// The smallest box holding every pixel darker than the paper: left, top,
// right and bottom (exclusive); empty (right <= left) without ink.
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};
InkBox InkOf(const engine::Texture& in) {
    InkBox box{in.Width(), in.Height(), 0, 0};
    const auto& px = in.Pixels();
    for (int y = 0; y < in.Height(); ++y)
        for (int x = 0; x < in.Width(); ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * in.Width() + x) * 4;
            if (std::min({px[at], px[at + 1], px[at + 2]}) < 200) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    return box;
}

// `in` made `scale` (below 1) times as large, each pixel the average of the
// ones it covers, so that small print stays legible.
engine::Texture Shrunk(const engine::Texture& in, double scale) {
    const int w = std::max(1, static_cast<int>(in.Width() * scale));
    const int h = std::max(1, static_cast<int>(in.Height() * scale));
    engine::Texture out(w, h);
    auto& dst = out.MutablePixels();
    const auto& src = in.Pixels();
    for (int y = 0; y < h; ++y) {
        const int y0 = y * in.Height() / h, y1 = std::max(y0 + 1, (y + 1) * in.Height() / h);
        for (int x = 0; x < w; ++x) {
            const int x0 = x * in.Width() / w, x1 = std::max(x0 + 1, (x + 1) * in.Width() / w);
            unsigned sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += src[(static_cast<std::size_t>(sy) * in.Width() + sx) * 4 + c];
            const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 4; ++c)
                dst[(static_cast<std::size_t>(y) * w + x) * 4 + c] = static_cast<std::uint8_t>(sum[c] / n);
        }
    }
    return out;
}

} // namespace

std::vector<std::string> StandInCamera::PagesOf(const std::string& folder, const std::string& title) {
    const std::string slug = Slug(title);
    std::vector<std::string> pages;
    if (slug.empty())
        return pages;
    for (const std::string& path : engine::Files::ListFiles(folder)) {
        const std::string name = std::filesystem::path(path).filename().string();
        // "NN_" + slug + ".png", or + "_K.png" for the book's further pages.
        const std::size_t underscore = name.find('_');
        if (underscore == std::string::npos || !name.ends_with(".png"))
            continue;
        std::string rest = name.substr(underscore + 1, name.size() - underscore - 1 - 4);
        if (rest == slug) {
            pages.push_back(path);
        } else if (rest.starts_with(slug + "_")) {
            const std::string k = rest.substr(slug.size() + 1);
            if (!k.empty() &&
                std::all_of(k.begin(), k.end(), [](unsigned char c) { return std::isdigit(c); }))
                pages.push_back(path);
        }
    }
    // ListFiles sorts by name: "NN_title.png" comes before "NN_title_2.png".
    return pages;
}

void StandInCamera::OnStart() {
    auto promise = std::make_shared<std::promise<std::vector<Page>>>();
    m_loading = promise->get_future();
    const std::vector<std::string> files = pageFiles;
    const bool queued = engine::ThreadPool::Default().QueueUserWorkItem([promise, files] {
        std::vector<Page> pages;
        const engine::QrDecoder decoder;
        for (const std::string& file : files) {
            const auto bytes = engine::Files::ReadAllBytes(file);
            auto image = bytes ? engine::ImageCodec::DecodeImage(*bytes) : std::nullopt;
            if (!image) {
                Log::Warning("stand-in camera: cannot read the page " + file);
                continue;
            }
            Page page;
            page.codes = decoder.DecodeAll(image->rgba, image->width, image->height);
            page.picture.SetPixels(image->width, image->height, std::move(image->rgba));
            pages.push_back(std::move(page));
        }
        promise->set_value(std::move(pages));
    });
    if (!queued) {
        Log::Warning("stand-in camera: the pages could not be handed to a worker");
        m_loading = {};
    }
}

void StandInCamera::OnDestroy() {
    // A load still running finishes into its own promise; nothing here waits for it.
    m_loading = {};
}

namespace {

// The printed code of the video `name`: its name, or an address naming it
// (of any site: the reader decides whether it counts).
bool IsCodeOf(const std::string& text, const std::string& name) {
    return text == name || (VideoAddress::IsAddress(text) && VideoAddress::NameParameter(text) == name);
}

} // namespace

std::vector<int> StandInCamera::VideosOnThePages() const {
    std::vector<int> numbers;
    for (std::size_t v = 0; v < videos.size(); ++v)
        for (const Page& page : m_pages)
            if (std::any_of(page.codes.begin(), page.codes.end(),
                            [&](const engine::QrCodeFound& c) { return IsCodeOf(c.text, videos[v]); })) {
                numbers.push_back(static_cast<int>(v) + 1);
                break;
            }
    return numbers;
}

void StandInCamera::Select(int videoNumber) {
    if (videoNumber < 0 || videoNumber > static_cast<int>(videos.size()))
        return;
    m_selected = videoNumber;
    ShowSelection();
}

void StandInCamera::ShowSelection() {
    if (chooser)
        for (auto& button : chooser->Children())
            if (auto* image = button->GetComponent<engine::Image>())
                image->color =
                    button->Name() == std::to_string(m_selected) ? theme::kPrimary : theme::kSurface;
    if (m_pages.empty())
        return;
    if (m_selected > 0) {
        const std::string& name = videos[static_cast<std::size_t>(m_selected - 1)];
        for (const Page& page : m_pages)
            for (const engine::QrCodeFound& code : page.codes)
                if (IsCodeOf(code.text, name)) {
                    // The code with a margin of nearly half its size: as a camera
                    // held close to it, with none of its neighbours in view.
                    const int margin = (code.right - code.left) * 45 / 100;
                    m_view = Framed(Cropped(page.picture, code.left - margin, code.top - margin,
                                            code.right + margin, code.bottom + margin),
                                    FrameSide());
                    Log::Info("stand-in camera: the code of video " + std::to_string(m_selected));
                    m_nextPush = 0.0;
                    m_viewPushed = false;
                    return;
                }
        Log::Info("stand-in camera: no page holds the code of video " + std::to_string(m_selected));
    }
    // No code chosen: the camera looks at the top of the first page, its
    // heading with the book's title, above every code, so that nothing plays
    // before the reader picks a code.
    const Page& first = m_pages.front();
    int heading = first.picture.Height();
    for (const engine::QrCodeFound& code : first.codes)
        heading = std::min(heading, code.top - (code.bottom - code.top) / 2); // above the card around it
    engine::Texture view =
        heading >= 120 ? Cropped(first.picture, 0, 0, first.picture.Width(), heading) : first.picture;
    // The reader's view shows a square frame as tall as the view: upright,
    // only the middle of its width. The camera looks at the heading from
    // far enough for all of its lines to fit in that middle, and in the
    // clear band of the viewfinder between its corner marks (a quarter of
    // the view's height, around 45% of it), whole and uncrossed.
    const int side = FrameSide();
    const double shown =
        std::min(1.0, static_cast<double>(engine::Screen::Width()) / std::max(1, engine::Screen::Height()));
    const InkBox ink = InkOf(view);
    if (ink.right > ink.left) {
        const int margin = std::max(2, (ink.right - ink.left) / 50);
        view = Cropped(view, ink.left - margin, ink.top - margin, ink.right + margin, ink.bottom + margin);
        const double scale = std::min({1.0, side * shown * 0.94 / view.Width(), side * 0.24 / view.Height()});
        if (scale < 1.0)
            view = Shrunk(view, scale);
    }
    m_view = Framed(view, side, 0.45);
    m_nextPush = 0.0;
    m_viewPushed = false;
}

int StandInCamera::FrameSide() const {
    return m_pages.empty() ? 0 : std::min(m_pages.front().picture.Width(), 2048);
}

void StandInCamera::OnUpdate() {
    if (!m_ready && m_loading.valid() &&
        m_loading.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        m_pages = m_loading.get();
        m_ready = true;
        std::size_t codes = 0;
        for (const Page& p : m_pages)
            codes += p.codes.size();
        Log::Info("stand-in camera: " + std::to_string(m_pages.size()) + " page(s), " +
                  std::to_string(codes) + " code(s)");
        if (chooser) {
            const std::vector<int> shown = VideosOnThePages();
            for (auto& button : chooser->Children())
                button->SetActive(std::find(shown.begin(), shown.end(), std::atoi(button->Name().c_str())) !=
                                  shown.end());
            if (chooserPanel)
                chooserPanel->SetActive(!shown.empty());
        }
        ShowSelection();
    }
    for (int n = 0; n <= 9; ++n)
        if (engine::Input::GetKeyDown(engine::DigitKey(n)))
            Select(n);

    engine::CameraFeed* feed = reader ? reader->Feed() : nullptr;
    const bool playing = feed && feed->IsPlaying();
    // Reading stopped on a chosen code (its video opened): the camera moves
    // off it, so that closing the video does not find the same code again.
    if (m_wasPlaying && !playing && m_selected != 0 && reader && reader->ScanResult())
        Select(0);
    if (!playing)
        m_viewPushed = false; // another play starts with the picture itself
    m_wasPlaying = playing;
    if (!playing || m_view.IsEmpty())
        return;
    const double now = engine::Time::Now();
    if (now < m_nextPush)
        return;
    m_nextPush = now + 1.0 / kFramesPerSecond;
    // The view is copied into the feed once; while it stays, the feed is
    // told it sees the same picture, which it neither copies nor uploads.
    if (m_viewPushed && feed->PushSameFrame())
        return;
    m_viewPushed = feed->PushFrame(m_view.Width(), m_view.Height(), m_view.Pixels());
}

} // namespace scenes

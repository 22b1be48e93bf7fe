#pragma once
// StandInCamera: the camera of a machine that has none. It shows the printed
// page of the open book as the QR reader's camera picture, as frames pushed
// into the reader's feed, and lets the reader aim it at one code of the
// page: the number keys 1 to 9, or the buttons of its chooser, show the code
// of that video close up. Until a code is chosen, and again once its video
// has opened, it looks at the page's heading (the book's title), which
// holds no code, so nothing plays unasked and nothing plays twice. 0 goes
// back to the heading. The pages are
// read, and their codes found, on a worker thread; the frame loop copies
// the picture it shows into the feed once, and then tells the feed a few
// times a second that it still sees it (a still page needs no more for the
// reader's decodes). Its pictures all have one
// size, a white square as wide as the page with the part shown in the
// middle, as a camera keeps its size whatever it looks at.

#include "engine/core/Component.h"
#include "engine/media/QrDecoder.h"
#include "engine/render/Texture.h"

#include <future>
#include <string>
#include <vector>

class QRReader;
namespace engine {
class Node;
}

namespace scenes {

class StandInCamera : public engine::Component {
  public:
    static constexpr double kFramesPerSecond = 5.0;

    // Set in the screen setup.
    engine::Ref<QRReader> reader;
    std::vector<std::string> pageFiles; // the open book's pages, in order
    std::vector<std::string> videos;    // the open book's video names, in order
    // Optional: the chooser's buttons (children named "1", "2", ...), and
    // the node around them, shown once the pages are read and hold codes.
    engine::Ref<engine::Node> chooser;
    engine::Ref<engine::Node> chooserPanel;

    // 0: the first page's heading; n: the code of video n close up (when a
    // page holds it). Also what the number keys do.
    void Select(int videoNumber);
    int Selected() const { return m_selected; }
    // The pages are read (their codes found).
    bool Ready() const { return m_ready; }
    // The numbers of the videos whose codes the pages hold, in order.
    std::vector<int> VideosOnThePages() const;
    // What the camera shows now.
    const engine::Texture& View() const { return m_view; }

    // The page files of the book titled `title` in `folder`: the printed
    // sheets' names, "NN_<title>.png" and "NN_<title>_2.png", ..., with the
    // title in lower case letters and digits joined by "_".
    static std::vector<std::string> PagesOf(const std::string& folder, const std::string& title);

  private:
    struct Page {
        engine::Texture picture;
        std::vector<engine::QrCodeFound> codes;
    };

    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;
    void ShowSelection();
    // Every frame is a square as wide as the first page (at most 2048).
    int FrameSide() const;

    std::future<std::vector<Page>> m_loading;
    std::vector<Page> m_pages;
    engine::Texture m_view;
    bool m_ready = false;
    int m_selected = 0;
    bool m_wasPlaying = false;
    double m_nextPush = 0.0;
    bool m_viewPushed = false; // the feed holds m_view as it is now
};

} // namespace scenes

// "QRReaderScene": the camera picture behind the QR panel, the book detail
// panel that slides up over it, and the video panel.

#include "app/AppManager.h"
#include "app/AppNavigationManager.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/Files.h"
#include "engine/media/CameraFeed.h"
#include "engine/render/OrthoCamera.h"
#include "engine/render/QuadRenderer.h"
#include "engine/sys/Permissions.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/VerticalLayout.h"
#include "localization/LocalizedUIText.h"
#include "player/QRVideoManager.h"
#include "qr/QRReader.h"
#include "qr/UIManager.h"
#include "scenes/Cards.h"
#include "scenes/Screens.h"
#include "scenes/StandInCamera.h"
#include "scenes/Theme.h"
#include "scenes/Widgets.h"
#include "screens/Book.h"
#include "screens/BookInfoManager.h"
#include "screens/BookInfoPanel.h"
#include "screens/BookVideo.h"
#include "screens/MyScrollView.h"

#include <algorithm>
#include <cmath>

using engine::Node;
using engine::RectTransform;

namespace scenes {

namespace {

// Canvas units. The detail panel's box, its start shift and its Close state all derive from these
// two numbers, so changing the height here keeps the closed position in step.
constexpr float kPanelHeight = 1500.0f;
constexpr float kPanelPeek = 190.0f; // what shows of the closed panel

// The camera picture and the video picture, beneath the canvas. The
// camera quad is hidden while a video is open; a black backdrop fills the
// view around a video that does not fill it.
struct WorldNodes {
    // Plain pointers to roots made by BuildWorld. Nothing here owns them; the scene builders read
    // them straight away to wire up the components.
    Node* cameraQuad;
    Node* backdrop;
    Node* videoQuad;
};

// Shared by the reader scene and the test scene. Only the camera quad starts active; the backdrop
// and the video quad stay off until something switches them on.
WorldNodes BuildWorld(engine::Runtime& rt) {
    Node& camera = rt.CreateRoot("Main Camera");
    camera.AddComponent<engine::OrthoCamera>().orthographicSize = 5.0f;
    Node& cameraQuad = rt.CreateRoot("CameraQuad");
    cameraQuad.AddComponent<engine::QuadRenderer>();
    Node& backdrop = rt.CreateRoot("VideoBackdrop");
    auto& black = backdrop.AddComponent<engine::QuadRenderer>();
    auto blackTex = std::make_shared<engine::Texture>(1, 1);
    // A single texel with zero colour and full alpha is enough, because the quad stretches it over
    // its whole area.
    blackTex->MutablePixels() = {0, 0, 0, 255};
    black.material.mainTexture = blackTex;
    backdrop.transform.scale = {100.0f, 100.0f, 1.0f};
    backdrop.SetActive(false);
    // The video stands upright and fits inside the view, with black bars
    // where it does not fill it: a desktop window does not turn.
    Node& videoQuad = rt.CreateRoot("VideoQuad");
    videoQuad.AddComponent<engine::QuadRenderer>();
    // VideoReplacesCamera turns this quad off but never on. The QRVideoManager is handed its
    // renderer.
    videoQuad.SetActive(false);
    return {&cameraQuad, &backdrop, &videoQuad};
}

// A press released where it began (within the drag threshold) on its
// node: a tap or a click, never the end of a swipe that passed over it.
class TapArea : public engine::Component, public engine::IPointerHandler {
  public:
    engine::Event<> onTap;

    // Compares the straight-line distance between press and release with the threshold: a release
    // 3 across and 4 down from the press counts as 5. A distance equal to the threshold is already
    // a drag and gives no tap.
    void OnClick(const engine::PointerEvent& e) override {
        const engine::Vec2 d = e.position - e.pressPosition;
        if (std::hypot(d.x, d.y) < engine::kDragThreshold)
            onTap.Invoke();
    }
};

// Says on the QR panel why there is no camera picture (no camera, or the
// camera not allowed), in the reader's language, in place of the aiming
// marks and their hint.
class CameraNotice : public engine::Component {
  public:
    // Every reference here is tested before use, so one left unset only disables its own part of
    // the notice.
    engine::Ref<QRReader> reader;
    engine::Ref<LocalizedUIText> message;
    engine::Ref<Node> notice;
    engine::Ref<Node> viewfinder;
    engine::Ref<Node> hint;

  private:
    // Works out the reason afresh on each update, so the notice appears and goes away by itself as
    // the permission or the feed changes. A null key means that there is nothing to report.
    void OnUpdate() override {
        const char* key = nullptr;
        // A missing permission is tested first and wins over a feed error, since it is the cause
        // the reader can act on. A reader without a feed counts as no error.
        if (!engine::Permissions::HasUserAuthorizedPermission(engine::kCameraPermission))
            key = "camera_denied_text";
        else if (reader && reader->Feed() && !reader->Feed()->Error().empty())
            key = "no_camera_text";
        const bool show = key != nullptr;
        // Set before the notice is switched on, so it does not appear with an old message. It is
        // also set while the notice is already up, so the text follows a change from one reason to
        // the other.
        if (show && message)
            message->SetKey(key);
        // Acts only on a change of visibility, which keeps the log to one line per appearance
        // instead of one per update. A change of reason while the notice stays up is not logged.
        if (notice && notice->ActiveSelf() != show) {
            notice->SetActive(show);
            if (show)
                engine::Log::Info(std::string("QR screen: ") + key);
        }
        // The marks and the hint take the opposite state of the notice on every update, whatever
        // state they were in before.
        if (viewfinder)
            viewfinder->SetActive(!show);
        if (hint)
            hint->SetActive(!show);
    }
};

// Four corner marks around the area the reader should aim at.
Node& Viewfinder(Node& parent) {
    Node& frame = parent.AddChild("Viewfinder");
    // A square of 720 units, its centre halfway across the parent and 45% of the way down.
    frame.rect = RectTransform::Box({0.5f, 0.45f}, {0.5f, 0.5f}, {0, 0}, {720, 720});
    const float len = 130, thick = 16;
    // The corner serves as both anchor and pivot, which keeps each bar inside the frame and flush
    // with that corner. For {1, 0} the horizontal bar covers x from 590 to 720 along the top edge,
    // and the vertical bar meets it there to form an L.
    for (engine::Vec2 a : {engine::Vec2{0, 0}, engine::Vec2{1, 0}, engine::Vec2{0, 1}, engine::Vec2{1, 1}}) {
        // Half the thickness as corner radius gives round ends. The marks are decoration, so they
        // are taken out of pointer hits.
        theme::Panel(frame, "H", RectTransform::Box(a, a, {0, 0}, {len, thick}), theme::kSurface, thick / 2)
            .GetComponent<engine::Image>()
            ->raycastTarget = false;
        theme::Panel(frame, "V", RectTransform::Box(a, a, {0, 0}, {thick, len}), theme::kSurface, thick / 2)
            .GetComponent<engine::Image>()
            ->raycastTarget = false;
    }
    return frame;
}

engine::Template VideoRowTemplate() {
    return engine::Template("BookVideo", [](Node& root) {
        root.rect = RectTransform::Row(0, 150);
        Node& row = theme::Panel(root, "Row", RectTransform::Stretch(40, 8, 40, 8), theme::kBackground, 28);
        auto& video = root.AddComponent<BookVideo>();
        // The round play mark: plays the video from the device, or streams it.
        Node& badge = theme::Panel(row, "Badge", RectTransform::Box({0, 0.5f}, {0, 0.5f}, {24, 0}, {90, 90}),
                                   theme::kAccent, 45);
        video.streamBtn = &badge.AddComponent<engine::Button>();
        theme::Label(badge, "Mark", RectTransform::Stretch(6, 0, 0, 0), "\xE2\x96\xB6",
                     theme::Style(36, engine::eFont::Bold, theme::kOnPrimary));
        video.nameText =
            &theme::Label(row, "Name", RectTransform::Stretch(140, 0, 370, 0), "",
                          theme::Style(42, engine::eFont::Bold, theme::kInk, engine::eTextAlign::MiddleLeft));
        engine::Text* playCaption = nullptr;
        auto& play = theme::Button(
            row, "Play", RectTransform::Box({1, 0.5f}, {1, 0.5f}, {-20, 0}, {320, 100}), theme::kPrimary,
            theme::Style(38, engine::eFont::Bold, theme::kOnPrimary), &playCaption);
        playCaption->GetNode().AddComponent<LocalizedUIText>("play_text");
        engine::Text* downloadCaption = nullptr;
        auto& download = theme::Button(
            // Wide enough for a resumable part's caption ("Resume 60%").
            row, "Download", RectTransform::Box({1, 0.5f}, {1, 0.5f}, {-20, 0}, {320, 100}),
            theme::kAccentSoft, theme::Style(34, engine::eFont::Bold, theme::kAccent), &downloadCaption);
        video.playBtn = &play;
        video.downloadBtn = &download;
        video.play = &play.GetNode();
        video.download = &download.GetNode();
        video.btnText = downloadCaption;
    });
}

// While the detail panel is open its hint says how to close it; the video
// list moves up into the place of the download-all control once that goes,
// but never under a finger: only when no press is held and none began in
// the last half second (a tap aimed at a row lands on that row).
class DetailPanelLayout : public engine::Component {
  public:
    static constexpr double kStillBeforeMove = 0.5; // seconds

    engine::Ref<BookInfoPanel> infoPanel;
    engine::Ref<LocalizedUIText> swipeHint;
    engine::Ref<Node> videoList;
    engine::Ref<Node> downloadAll;

  private:
    void OnUpdate() override {
        if (infoPanel && swipeHint)
            swipeHint->SetKey(infoPanel->PanelOpen() ? "swipe_down_hint_text" : "swipe_up_hint_text");
        const double now = engine::Time::Now();
        bool began = engine::Input::GetMouseButtonDown(0);
        for (int i = 0; i < engine::Input::TouchCount(); ++i)
            began = began || engine::Input::GetTouch(i).phase == engine::eTouchPhase::Began;
        if (began)
            m_lastPressAt = now;
        if (!videoList)
            return;
        const float top = downloadAll && downloadAll->ActiveSelf() ? 750.0f : 590.0f;
        if (videoList->rect.offsetMin.y == top)
            return;
        const bool held = engine::Input::GetMouseButton(0) || engine::Input::TouchCount() > 0;
        const double movesAt = m_lastPressAt + kStillBeforeMove;
        if (held || now < movesAt) {
            engine::Runtime::Get().RequestFrameAt(held ? now + 0.1 : movesAt);
            return;
        }
        videoList->rect.offsetMin.y = top;
    }
    double m_lastPressAt = -1.0;
};

// While a video is open it replaces the camera picture, on a black
// backdrop, and the detail panel steps aside.
class VideoReplacesCamera : public engine::Component {
  public:
    engine::Ref<Node> videoPanel;
    engine::Ref<Node> cameraQuad;
    engine::Ref<Node> backdrop;
    engine::Ref<Node> videoQuad;
    engine::Ref<Node> detailPanel;

  private:
    // The video panel's active flag is the one source of truth. The other nodes are set from it on
    // each update, so switching one of them elsewhere lasts only until the next update.
    void OnUpdate() override {
        // These three are required together: without one of them nothing is swapped, which avoids
        // hiding the camera picture with no backdrop to replace it.
        if (!videoPanel || !cameraQuad || !backdrop)
            return;
        const bool video = videoPanel->ActiveSelf();
        cameraQuad->SetActive(!video);
        backdrop->SetActive(video);
        // One-way on purpose: closing the panel also removes the video picture, but opening it
        // does not show the quad, since that is not decided here.
        if (!video && videoQuad)
            videoQuad->SetActive(false);
        if (detailPanel)
            detailPanel->SetActive(!video);
    }
};

// The stand-in camera's chooser on the QR panel: a caption and a round
// button per video of the book (at most nine), hidden until the stand-in
// camera shows it.
void PageChooser(Node& qrPanel, QRReader& reader, const BookItem& book, std::vector<std::string> pages) {
    auto& rt = engine::Runtime::Get();
    Node& chooser = theme::Panel(qrPanel, "PageChooser",
                                 RectTransform::Box({0.5f, 0.0f}, {0.5f, 0.0f}, {0, 1230}, {1000, 200}),
                                 theme::kGlassDense, 40);
    theme::Label(chooser, "Caption", RectTransform::Row(14, 60, 30, 30), "",
                 theme::Style(34, engine::eFont::Regular, theme::kOnPrimary))
        .GetNode()
        .AddComponent<LocalizedUIText>("stand_in_camera_text");
    Node& row = chooser.AddChild("Codes");
    row.rect = RectTransform::Row(84, 100);
    // Lives on a root of its own instead of on the chooser, which starts inactive and which this
    // component has to show.
    auto& standIn = rt.CreateRoot("StandInCamera").AddComponent<StandInCamera>();
    standIn.reader = &reader;
    standIn.pageFiles = std::move(pages);
    standIn.videos = book.GetVideoURLs();
    standIn.chooser = &row;
    // With no videos the count is 0 and the loop below adds no button.
    const int count = std::min<int>(9, static_cast<int>(standIn.videos.size()));
    // Buttons of 100 with gaps of 24 between them: three need 300 + 48 = 348.
    const float width = static_cast<float>(count) * 100.0f + static_cast<float>(count - 1) * 24.0f;
    engine::Ref<StandInCamera> standInRef(&standIn);
    for (int i = 1; i <= count; ++i) {
        engine::Text* number = nullptr;
        // Each box hangs by its left edge from the middle of the row, and the step of 124 is one
        // button plus one gap. For three buttons the left edges are at -174, -50 and 74, and the
        // last one ends at 174, so the group is centred.
        auto& button = theme::Button(
            row, std::to_string(i),
            RectTransform::Box({0.5f, 0.5f}, {0.0f, 0.5f}, {-width / 2 + (i - 1) * 124.0f, 0}, {100, 100}),
            theme::kSurface, theme::Style(44, engine::eFont::Bold, theme::kInk), &number);
        // Half the button's side of 100, which turns the square into a circle.
        button.GetNode().GetComponent<engine::Image>()->radius = 50;
        number->GetNode().rect = RectTransform::Stretch();
        number->SetText(std::to_string(i));
        // Numbers count from 1, and 0 stands for no selection: pressing 2 selects it, and pressing
        // 2 again while it is selected passes 0. The index is captured by value, as the loop
        // variable is gone by the time of a press.
        button.onClick.AddListener([standInRef, i] {
            if (standInRef)
                standInRef->Select(standInRef->Selected() == i ? 0 : i);
        });
    }
    chooser.SetActive(false);
    standIn.chooserPanel = &chooser;
}

// Over the camera picture: the top bar with the way back, the aiming marks
// and their hint, the notice that there is no camera picture, and (with a
// stand-in camera showing a book's page) the page chooser.
Node& QrPanel(Node& canvas, AppNavigationManager& navigation, QRReader& reader, const BookItemPtr& book,
              std::vector<std::string> standInPages) {
    Node& qrPanel = canvas.AddChild("QRPanel");
    qrPanel.rect = RectTransform::Stretch();
    // Opaque: in a wide window the camera picture does not reach the sides,
    // and a see-through bar would look as wide as the picture only.
    Node& top =
        theme::Panel(qrPanel, "TopBar", RectTransform::Row(0, 230), theme::WithAlpha(theme::kGlass, 1.0f));
    engine::Text* backLabel = nullptr;
    auto& back = theme::Button(top, "Back", RectTransform::Box({0, 0.5f}, {0, 0.5f}, {30, 10}, {130, 130}),
                               theme::WithAlpha(theme::kOnPrimary, 0.16f),
                               theme::Style(60, engine::eFont::Bold, theme::kOnPrimary), &backLabel);
    backLabel->SetText("\xE2\x80\xB9");
    engine::Ref<AppNavigationManager> nav(&navigation);
    back.onClick.AddListener(Bind(nav, &AppNavigationManager::GoToBookSelection));
    theme::Label(top, "Title", RectTransform::Stretch(190, 20, 190, 0), "",
                 theme::Style(52, engine::eFont::Bold, theme::kOnPrimary))
        .GetNode()
        .AddComponent<LocalizedUIText>("qr_reader_title_text");
    Node& viewfinder = Viewfinder(qrPanel);
    Node& hint =
        theme::Panel(qrPanel, "Hint", RectTransform::Box({0.5f, 0.78f}, {0.5f, 0.5f}, {0, 0}, {880, 130}),
                     theme::kGlass, 65);
    hint.GetComponent<engine::Image>()->raycastTarget = false;
    theme::Label(hint, "Label", RectTransform::Stretch(30, 0, 30, 0), "",
                 theme::Style(38, engine::eFont::Regular, theme::kOnPrimary))
        .GetNode()
        .AddComponent<LocalizedUIText>("qr_hint_text");
    Node& notice = theme::Panel(qrPanel, "CameraNotice",
                                RectTransform::Box({0.5f, 0.42f}, {0.5f, 0.5f}, {0, 0}, {900, 400}),
                                theme::kGlassDense, 48);
    notice.GetComponent<engine::Image>()->raycastTarget = false;
    auto& noticeText = theme::Label(notice, "Message", RectTransform::Stretch(50, 40, 50, 40), "",
                                    theme::Style(40, engine::eFont::Regular, theme::kOnPrimary))
                           .GetNode()
                           .AddComponent<LocalizedUIText>("no_camera_text");
    notice.SetActive(false);
    if (!standInPages.empty())
        PageChooser(qrPanel, reader, *book, std::move(standInPages));
    auto& cameraNotice = qrPanel.AddComponent<CameraNotice>();
    cameraNotice.reader = &reader;
    cameraNotice.message = &noticeText;
    cameraNotice.notice = &notice;
    cameraNotice.viewfinder = &viewfinder;
    cameraNotice.hint = &hint;
    return qrPanel;
}

// The book detail panel that slides up over the QR panel: the open book's
// card, the download-all control and the list of its videos, with the
// BookInfoManager that fills them.
Node& DetailPanel(Node& canvas, const AppSettings& s, QRReader& reader, QRVideoManager& videos) {
    auto& rt = engine::Runtime::Get();
    Node& panel = theme::Panel(canvas, "BookInfoPanel", RectTransform::Stretch(), theme::kClear);
    panel.rect.anchorMin = {0, 1};
    panel.rect.anchorMax = {1, 1};
    panel.rect.offsetMin = {0, -kPanelHeight};
    panel.rect.offsetMax = {0, 0};
    panel.tween.shift = {0, kPanelHeight - kPanelPeek};
    Node& sheet = theme::Panel(panel, "Sheet", RectTransform::Stretch(0, 0, 0, -60), theme::kSurface, 56);
    theme::Panel(sheet, "Handle", RectTransform::Box({0.5f, 0}, {0.5f, 0}, {0, 26}, {160, 16}),
                 theme::kDivider, 8)
        .GetComponent<engine::Image>()
        ->raycastTarget = false;
    auto& swipeHint = theme::Label(sheet, "SwipeHint", RectTransform::Row(56, 100, 60, 60), "",
                                   theme::Style(38, engine::eFont::Regular, theme::kInkSoft))
                          .GetNode()
                          .AddComponent<LocalizedUIText>("swipe_up_hint_text");
    // A tap or a click on the handle and its hint opens and closes the panel.
    Node& grip = sheet.AddChild("Grip");
    grip.rect = RectTransform::Row(0, 170);
    grip.AddComponent<engine::Image>(theme::kClear);
    auto& gripTap = grip.AddComponent<TapArea>();
    Node& cardHolder = sheet.AddChild("CardHolder");
    cardHolder.rect = RectTransform::Row(170, kCardHeight);
    Node& card = BookCardTemplate(eCardUse::DetailPanel).Instantiate(cardHolder);
    // The download-all control: a shadow and the button itself.
    Node& shadow = theme::Panel(sheet, "DownloadAllShadow", RectTransform::Row(600, 130, 66, 54),
                                theme::kPrimaryDark, 34);
    engine::Text* dlCaption = nullptr;
    auto& downloadAll =
        theme::Button(sheet, "DownloadAll", RectTransform::Row(590, 130, 60, 60), theme::kPrimary,
                      theme::Style(42, engine::eFont::Bold, theme::kOnPrimary), &dlCaption);
    dlCaption->GetNode().AddComponent<LocalizedUIText>("download_all_text");
    engine::Ref<QRVideoManager> videosRef(&videos);
    downloadAll.onClick.AddListener(Bind(videosRef, &QRVideoManager::DownloadAllVideos));
    Node& listNode = sheet.AddChild("VideoList");
    listNode.rect = RectTransform::Stretch(0, 750, 0, 60);
    listNode.clipChildren = true;
    auto& list = listNode.AddComponent<MyScrollView>();
    Node& rows = listNode.AddChild("Content");
    rows.rect = RectTransform::Row(0, 0);
    rows.AddComponent<engine::VerticalLayout>().spacing = 4;
    list.content = &rows;

    auto& panelAnimator = panel.AddComponent<engine::Animator>();
    engine::AnimatorState open("Open", engine::AnimatorCondition::Trigger("Open"), 0.3f);
    open.Shift(&panel, {0, 0});
    engine::AnimatorState close("Close", engine::AnimatorCondition::Trigger("Close"), 0.25f);
    close.Shift(&panel, {0, kPanelHeight - kPanelPeek});
    panelAnimator.AddState(open);
    panelAnimator.AddState(close);
    auto& infoPanel = panel.AddComponent<BookInfoPanel>();
    infoPanel.scrollView = &list;
    if (Node* texts = card.FindChild("Card") ? card.FindChild("Card")->FindChild("Texts") : nullptr)
        infoPanel.cardTexts = texts->GetComponent<engine::ScrollList>();
    infoPanel.qrReader = &reader;
    infoPanel.inputType = s.inputType;
    engine::Ref<BookInfoPanel> infoRef(&infoPanel);
    gripTap.onTap.AddListener(Bind(infoRef, &BookInfoPanel::TogglePanel));
    auto& layout = panel.AddComponent<DetailPanelLayout>();
    layout.infoPanel = &infoPanel;
    layout.swipeHint = &swipeHint;
    layout.videoList = &listNode;
    layout.downloadAll = &downloadAll.GetNode();

    auto& info = rt.CreateRoot("BookInfoManager").AddComponent<BookInfoManager>();
    info.videoManager = &videos;
    info.book = card.GetComponent<Book>();
    info.btnShadow = &shadow;
    info.btnImage = &downloadAll.GetNode();
    info.bookVideoListContent = &rows;
    info.bookVideoObjTemplate = VideoRowTemplate();
    return panel;
}

// Over a playing video: close and start-over buttons, and the controls bar
// (play and pause, the progress slider) that slides in and out.
Node& VideoPanel(Node& canvas, QRVideoManager& videos) {
    Node& videoPanel = canvas.AddChild("VideoPanel");
    videoPanel.rect = RectTransform::Stretch();
    // Must start inactive, because VideoReplacesCamera takes an active video panel to mean that a
    // video is open and would hide the camera picture.
    videoPanel.SetActive(false);
    engine::Ref<QRVideoManager> videosRef(&videos);
    engine::Text* closeLabel = nullptr;
    auto& closeButton =
        theme::Button(videoPanel, "Close", RectTransform::Box({1, 0}, {1, 0}, {-30, 40}, {130, 130}),
                      theme::kGlass, theme::Style(56, engine::eFont::Bold, theme::kOnPrimary), &closeLabel);
    closeLabel->SetText("\xC3\x97");
    closeButton.onClick.AddListener(Bind(videosRef, &QRVideoManager::CloseVideo));
    engine::Text* resetLabel = nullptr;
    auto& reset =
        theme::Button(videoPanel, "Reset", RectTransform::Box({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {220, 220}),
                      theme::kGlass, theme::Style(110, engine::eFont::Bold, theme::kOnPrimary), &resetLabel);
    resetLabel->SetText("\xE2\x86\xBB");
    reset.onClick.AddListener(Bind(videosRef, &QRVideoManager::OnResetVideo));
    Node& controls = theme::Panel(videoPanel, "Controls", RectTransform::Stretch(),
                                  theme::WithAlpha(theme::kGlass, 0.8f), 50);
    controls.rect.anchorMin = {0, 1};
    controls.rect.anchorMax = {1, 1};
    // The bar keeps 30 units free at each side and runs from 250 to 40 above the bottom edge,
    // which makes it 210 high.
    controls.rect.offsetMin = {30, -250};
    controls.rect.offsetMax = {-30, -40};
    // Starts hidden. A shift of 400 is more than the 250 the bar reaches up, so it lies wholly
    // below the edge; the Hidden state uses the same distance.
    controls.tween.shift = {0, 400};
    Node& toggleNode = controls.AddChild("PlayPause");
    toggleNode.rect = RectTransform::Box({0, 0.5f}, {0, 0.5f}, {40, 0}, {130, 130});
    theme::Panel(toggleNode, "Back", RectTransform::Stretch(), theme::kPrimary, 65);
    auto& toggle = toggleNode.AddComponent<engine::Toggle>();
    toggle.style = engine::eToggleStyle::Custom;
    // On while playing: the pause mark shows; off: the play mark.
    toggle.graphicOn =
        &theme::Label(toggleNode, "Pause", RectTransform::Stretch(), "\xE2\x9D\x9A\xE2\x9D\x9A",
                      theme::Style(48, engine::eFont::Bold, theme::kOnPrimary))
             .GetNode();
    toggle.graphicOff = &theme::Label(toggleNode, "Play", RectTransform::Stretch(8, 0, 0, 0), "\xE2\x96\xB6",
                                      theme::Style(56, engine::eFont::Bold, theme::kOnPrimary))
                             .GetNode();
    // The only listener on the toggle, so PlayVideo is called for pausing as well as for playing.
    toggle.onValueChanged.AddListener(Bind(videosRef, &QRVideoManager::PlayVideo));
    Node& sliderNode = controls.AddChild("Progress");
    sliderNode.rect = RectTransform::Stretch(220, 70, 60, 70);
    auto& slider = sliderNode.AddComponent<engine::Slider>();
    slider.fillColor = theme::kPrimary;
    slider.handleBorderColor = theme::kPrimary;
    // Press and release are reported apart from the value changes, so the manager knows when the
    // reader is holding the slider and not just where it stands.
    slider.onPointerDown.AddListener(Bind(videosRef, &QRVideoManager::SliderStartedTouch));
    slider.onPointerUp.AddListener(Bind(videosRef, &QRVideoManager::SliderEndedTouch));
    slider.onValueChanged.AddListener(Bind(videosRef, &QRVideoManager::Seek));
    auto& slideIn = controls.AddComponent<engine::Animator>();
    // Driven by a held boolean, unlike the triggers of the detail panel: the bar is in place while
    // SlideIn is true and slides away once it is false.
    engine::AnimatorState shown("Shown", engine::AnimatorCondition::Bool("SlideIn", true), 0.3f);
    shown.Shift(&controls, {0, 0});
    engine::AnimatorState hidden("Hidden", engine::AnimatorCondition::Bool("SlideIn", false), 0.25f);
    hidden.Shift(&controls, {0, 400});
    slideIn.AddState(shown);
    slideIn.AddState(hidden);

    // The manager gets its controls only here, after they are built and wired, so it must not
    // count on them before this point.
    videos.videoPanel = &videoPanel;
    videos.slider = &slider;
    videos.slideIn = &slideIn;
    videos.resetButton = &reset;
    videos.playPauseToggle = &toggle;
    return videoPanel;
}

// Without a camera: the printed pages of the open book, as a camera would
// see them (none when the book has no page, or no book is open).
std::vector<std::string> StandInPages(const AppSettings& s, const BookItemPtr& book) {
    // No open book and a book without pages both end in an empty list and the same log line; the
    // caller then runs without a camera source.
    std::vector<std::string> pages;
    if (book)
        pages = StandInCamera::PagesOf(s.samplePagesFolder, book->BookID());
    if (pages.empty())
        engine::Log::Info("stand-in camera: no printed page of this book in " + s.samplePagesFolder);
    return pages;
}

} // namespace

void BuildQRReaderScene(const AppSettings& s) {
    auto& rt = engine::Runtime::Get();
    WorldNodes world = BuildWorld(rt);

    auto& navigation = rt.CreateRoot("Navigation").AddComponent<AppNavigationManager>();
    navigation.inputType = s.inputType;

    auto& reader = rt.CreateRoot("QRReader").AddComponent<QRReader>();
    reader.quad = world.cameraQuad;
    reader.cameraSource = s.cameraSource;
    reader.siteOrigins = s.siteOrigins;
    BookItemPtr book = AppManager::Instance() ? AppManager::Instance()->CurrentBook : nullptr;
    std::vector<std::string> standInPages;
    if (s.cameraSource == AppSettings::kStandInCamera) {
        // Without camera access there is no camera picture to stand in for:
        // the page and its code buttons would do nothing.
        if (engine::Permissions::HasUserAuthorizedPermission(engine::kCameraPermission))
            standInPages = StandInPages(s, book);
        else
            engine::Log::Info("stand-in camera: no camera access, no printed page shown");
        reader.cameraSource = standInPages.empty() ? "none" : "pushed";
    }
    auto& videos = rt.CreateRoot("QRVideoManager").AddComponent<QRVideoManager>();
    reader.videoManager = &videos;
    videos.qrReader = &reader;
    videos.quad = world.videoQuad->GetComponent<engine::QuadRenderer>();

    Node& canvas = rt.CreateRoot("Canvas");
    videos.qrPanel = &QrPanel(canvas, navigation, reader, book, std::move(standInPages));
    Node& detailPanel = DetailPanel(canvas, s, reader, videos);
    Node& videoPanel = VideoPanel(canvas, videos);

    auto& swap = canvas.AddComponent<VideoReplacesCamera>();
    swap.videoPanel = &videoPanel;
    swap.cameraQuad = world.cameraQuad;
    swap.backdrop = world.backdrop;
    swap.videoQuad = world.videoQuad;
    swap.detailPanel = &detailPanel;
}

void BuildQRTestScene(const AppSettings& s) {
    // Has no video manager and no VideoReplacesCamera, so the backdrop and the video quad from
    // BuildWorld simply stay inactive.
    auto& rt = engine::Runtime::Get();
    WorldNodes world = BuildWorld(rt);
    rt.CreateRoot("Navigation").AddComponent<AppNavigationManager>().inputType = s.inputType;
    auto& reader = rt.CreateRoot("QRReader").AddComponent<QRReader>();
    reader.quad = world.cameraQuad;
    reader.cameraSource = s.cameraSource;
    if (s.cameraSource == AppSettings::kStandInCamera) {
        // No book is open here: the first printed page, as a picture.
        const auto pages = engine::Files::ListFiles(s.samplePagesFolder);
        // Takes the first match in the order the listing returns. The suffix test is
        // case-sensitive, so a name ending in .PNG is passed over.
        auto page = std::find_if(pages.begin(), pages.end(),
                                 [](const std::string& p) { return p.ends_with(".png"); });
        // The file's path itself serves as the camera source; with no match the reader gets none.
        reader.cameraSource = page != pages.end() ? *page : "none";
    }

    Node& canvas = rt.CreateRoot("Canvas");
    Node& menu = theme::Panel(canvas, "MenuPanel", RectTransform::Stretch(), theme::kBackground);
    theme::Label(menu, "Title", RectTransform::Row(300, 140, 60, 60), "QR test",
                 theme::Style(72, engine::eFont::Bold));
    engine::Text* readCaption = nullptr;
    auto& read = theme::Button(menu, "ReadButton", RectTransform::Row(800, 160, 160, 160), theme::kPrimary,
                               theme::Style(50, engine::eFont::Bold, theme::kOnPrimary), &readCaption);
    readCaption->SetText("Read QR code");
    Node& cameraPanel = canvas.AddChild("CameraPanel");
    cameraPanel.rect = RectTransform::Stretch();
    // The menu is up first; UIManager holds both panels, and its button handlers are wired below.
    cameraPanel.SetActive(false);
    auto& result = theme::Label(cameraPanel, "Result", RectTransform::Row(80, 120, 60, 60), "Scan QR Code",
                                theme::Style(48, engine::eFont::Bold, theme::kOnPrimary));
    engine::Text* menuCaption = nullptr;
    // The two buttons share one line with mirrored side insets: on a canvas 1080 wide, Menu would
    // run from 100 to 520 and Reset from 560 to 980.
    auto& menuButton =
        theme::Button(cameraPanel, "MenuButton", RectTransform::Row(1650, 150, 100, 560), theme::kAccent,
                      theme::Style(44, engine::eFont::Bold, theme::kOnPrimary), &menuCaption);
    menuCaption->SetText("Menu");
    engine::Text* resetCaption = nullptr;
    auto& resetButton =
        theme::Button(cameraPanel, "ResetButton", RectTransform::Row(1650, 150, 560, 100), theme::kPrimary,
                      theme::Style(44, engine::eFont::Bold, theme::kOnPrimary), &resetCaption);
    resetCaption->SetText("Reset");

    auto& ui = rt.CreateRoot("UIManager").AddComponent<UIManager>();
    ui.menuPanel = &menu;
    ui.cameraPanel = &cameraPanel;
    ui.QRresultDisplayText = &result;
    ui.qrReader = &reader;
    engine::Ref<UIManager> uiRef(&ui);
    read.onClick.AddListener(Bind(uiRef, &UIManager::OnReadQRCodeButtonPressed));
    menuButton.onClick.AddListener(Bind(uiRef, &UIManager::OnMenuButtonPressed));
    resetButton.onClick.AddListener(Bind(uiRef, &UIManager::ResetQRResult));
}

} // namespace scenes

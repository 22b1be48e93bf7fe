/*
 * Builds the movie overlay as a tree of nodes under a fresh UI root and runs it from one
 * component, MovieView, which creates the controls and the VideoPlayer and starts playback. Each
 * update copies the player's state into the icon, seek bar and time text; user input goes the
 * other way, through button listeners and onSeek, to the player. OpenRoot is the shared state: it
 * names the root of the current movie, and Play, Close, IsOpen and Player all work through it. The
 * player's error and end events come back to MovieView, which shows the reason or closes.
 */
#include "engine/media/FullScreenMoviePlayer.h"

#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/media/VideoPlayer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace engine {

namespace {

const Color kWhite{1, 1, 1, 1};
const Color kButtonColor{0.18f, 0.18f, 0.18f, 0.9f};
const Color kBarColor{0.0f, 0.0f, 0.0f, 0.55f};

// The single handle to the current movie's root, empty when none is open. Close empties it at
// once, although the node itself lives on until the frame ends.
Ref<Node>& OpenRoot() {
    static Ref<Node> root;
    return root;
}

// The video frame, fitted inside the node keeping its aspect ratio; nothing
// before the first frame.
class MovieSurface : public Graphic {
  public:
    // The picture covers the whole overlay, so it must not take the pointer: in CancelOnInput mode
    // taps have to reach the Button on the overlay behind it.
    MovieSurface() { raycastTarget = false; }
    TexturePtr texture;

    void Draw(DrawContext& ctx) override {
        if (!texture || texture->IsEmpty())
            return;
        const Rect r = GetNode().layoutRect;
        const float ta = static_cast<float>(texture->Width()) / static_cast<float>(texture->Height());
        // A node without height borrows the texture's ratio, which avoids the division by zero and
        // leads to a fitted width of zero.
        const float ra = r.h > 0 ? r.w / r.h : ta;
        Rect fit = r;
        // A picture wider than the node keeps the full width and is centred vertically, any other
        // keeps the full height. A 1920x1080 frame in a 1000x1000 node becomes 1000x562.5, moved
        // down by 218.75.
        if (ta > ra) {
            fit.h = r.w / ta;
            fit.y = r.y + (r.h - fit.h) * 0.5f;
        } else {
            fit.w = r.h * ta;
            fit.x = r.x + (r.w - fit.w) * 0.5f;
        }
        ctx.DrawTexture(fit, texture, kWhite);
    }
};

enum class eIcon { Play, Pause, Close };

// A control's symbol, drawn from rectangles.
class MovieIcon : public Graphic {
  public:
    explicit MovieIcon(eIcon i) : icon(i) {
        raycastTarget = false;
        color = kWhite;
    }
    eIcon icon;

    void Draw(DrawContext& ctx) override {
        const Rect r = GetNode().layoutRect;
        switch (icon) {
        case eIcon::Pause:
            ctx.FillRect({r.x + r.w * 0.22f, r.y + r.h * 0.15f, r.w * 0.2f, r.h * 0.7f}, color);
            ctx.FillRect({r.x + r.w * 0.58f, r.y + r.h * 0.15f, r.w * 0.2f, r.h * 0.7f}, color);
            break;
        case eIcon::Play: {
            // A right-pointing triangle as horizontal strips.
            constexpr int kStrips = 16;
            const float top = r.y + r.h * 0.12f, height = r.h * 0.76f;
            for (int i = 0; i < kStrips; ++i) {
                const float mid = (static_cast<float>(i) + 0.5f) / kStrips;
                // Width grows from the top strip to the middle and shrinks again: strip 0 has mid
                // 0.03125 and gets 0.0625 of the full 0.7 width, strips 7 and 8 get 0.9375 of it.
                const float w = (1.0f - std::fabs(2.0f * mid - 1.0f)) * r.w * 0.7f;
                // The extra half unit of height makes neighbouring strips overlap, so rounding
                // leaves no gaps between them.
                ctx.FillRect({r.x + r.w * 0.2f, top + height * i / kStrips, w, height / kStrips + 0.5f},
                             color);
            }
            break;
        }
        case eIcon::Close: {
            // Two diagonals of squares.
            constexpr int kSteps = 9;
            const float s = r.w / 6.0f;
            for (int i = 0; i < kSteps; ++i) {
                // Dividing by kSteps - 1 lets t reach exactly 1, so the last square ends flush
                // with the far edge. At i = 4, t is 0.5 and both diagonals meet in the same
                // square.
                const float t = static_cast<float>(i) / (kSteps - 1);
                const float x = r.x + t * (r.w - s);
                ctx.FillRect({x, r.y + t * (r.h - s), s, s}, color);
                ctx.FillRect({x, r.y + (1.0f - t) * (r.h - s), s, s}, color);
            }
            break;
        }
        }
    }
};

// A horizontal bar showing the position; pressing or dragging on it seeks.
class MovieSeekBar : public Graphic, public IPointerHandler {
  public:
    float value = 0.0f; // 0..1
    std::function<void(float)> onSeek;
    // While this is true, MovieView::OnUpdate leaves value alone, so the knob stays under the
    // finger instead of jumping back to the playback position.
    bool IsHeld() const { return m_held; }

    void Draw(DrawContext& ctx) override {
        const Rect r = GetNode().layoutRect;
        const float trackH = 12.0f, knob = 44.0f;
        const float y = r.y + (r.h - trackH) * 0.5f;
        const float filled = r.w * Clamp01(value);
        ctx.FillRect({r.x, y, r.w, trackH}, {1, 1, 1, 0.35f}, trackH * 0.5f);
        ctx.FillRect({r.x, y, filled, trackH}, kWhite, trackH * 0.5f);
        // The knob is centred on the end of the filled part, so at 0 and 1 it reaches 22 units
        // beyond the bar.
        ctx.FillRect({r.x + filled - knob * 0.5f, r.y + (r.h - knob) * 0.5f, knob, knob}, kWhite,
                     knob * 0.5f);
    }

    void OnPointerDown(const PointerEvent& e) override {
        m_held = true;
        SeekTo(e.position);
    }
    void OnPointerUp(const PointerEvent&) override { m_held = false; }
    void OnPointerCancel() override { m_held = false; }
    bool HandlesDrag() const override { return true; }
    // Sets the flag again so that a drag counts as holding even if a release or cancel was
    // delivered before it began.
    void OnBeginDrag(const PointerEvent&) override { m_held = true; }
    void OnDrag(const PointerEvent& e) override { SeekTo(e.position); }
    void OnEndDrag(const PointerEvent& e) override {
        SeekTo(e.position);
        m_held = false;
    }

  private:
    // Maps a pointer position to 0..1 along the bar; with r.x = 220 and r.w = 1000, x = 470 gives
    // 0.25. Positions past either end clamp, so a drag may leave the bar. The value changes before
    // onSeek runs, which moves the knob without waiting for the player.
    void SeekTo(Vec2 p) {
        const Rect r = GetNode().layoutRect;
        if (r.w <= 0)
            return;
        value = Clamp01((p.x - r.x) / r.w);
        if (onSeek)
            onSeek(value);
    }
    bool m_held = false;
};

// Whole seconds, cut rather than rounded, as minutes and two-digit seconds: 125.9 gives "2:05".
// There is no hours field, so 3725 gives "62:05". Negative times count as 0.
std::string Clock(double seconds) {
    const auto total = static_cast<long>(std::max(0.0, seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", total / 60, total % 60);
    return buf;
}

// The node carries the background and the Button, its child the symbol, which ignores the pointer
// so that presses reach the button. iconOut, when given, receives the symbol so the caller can
// change it later.
Node& AddRoundButton(Node& parent, const char* name, const RectTransform& rect, eIcon icon,
                     std::function<void()> onClick, MovieIcon** iconOut = nullptr) {
    Node& node = parent.AddChild(name);
    node.rect = rect;
    node.AddComponent<Image>(kButtonColor, 24.0f);
    node.AddComponent<Button>().onClick.AddListener(std::move(onClick));
    Node& glyph = node.AddChild("Icon");
    glyph.rect = RectTransform::Stretch(36, 36, 36, 36);
    MovieIcon& i = glyph.AddComponent<MovieIcon>(icon);
    if (iconOut)
        *iconOut = &i;
    return node;
}

// The overlay's controller, on its root node; it owns the player there.
class MovieView : public Component {
  public:
    MovieView(std::string url, eFullScreenMovieControlMode mode) : m_url(std::move(url)), m_mode(mode) {}
    VideoPlayer* Player() const { return m_player.Get(); }

  private:
    // Builds the whole overlay before the player is started, because the player's listeners use
    // the message, bar and close nodes made here.
    void OnCreate() override {
        using eMode = eFullScreenMovieControlMode;
        Node& overlay = GetNode().AddChild(FullScreenMoviePlayer::kOverlayName);
        overlay.rect = RectTransform::Stretch();
        // Opaque to the pointer too: nothing beneath reacts while it is open.
        overlay.AddComponent<Image>(Color{0, 0, 0, 1});
        // In this mode the full-size background is itself the button, so a tap on any part of the
        // picture closes the movie.
        if (m_mode == eMode::CancelOnInput)
            overlay.AddComponent<Button>().onClick.AddListener([] { FullScreenMoviePlayer::Close(); });

        Node& picture = overlay.AddChild(FullScreenMoviePlayer::kPictureName);
        picture.rect = RectTransform::Stretch();
        MovieSurface& surface = picture.AddComponent<MovieSurface>();

        Node& message = overlay.AddChild(FullScreenMoviePlayer::kMessageName);
        message.rect.anchorMin = {0.0f, 0.5f};
        message.rect.anchorMax = {1.0f, 0.5f};
        message.rect.offsetMin = {80.0f, -240.0f};
        message.rect.offsetMax = {-80.0f, 240.0f};
        TextStyle messageStyle;
        messageStyle.size = 48.0f;
        messageStyle.color = kWhite;
        m_message = &message.AddComponent<Text>("", messageStyle);
        message.SetActive(false);

        if (m_mode == eMode::Full || m_mode == eMode::Minimal)
            BuildBar(overlay, m_mode == eMode::Full);
        Node& close = AddRoundButton(overlay, FullScreenMoviePlayer::kCloseName,
                                     RectTransform::Box({1, 0}, {1, 0}, {-40, 40}, {140, 140}), eIcon::Close,
                                     [] { FullScreenMoviePlayer::Close(); });
        m_close = &close;
        // The close control is built in every mode and merely hidden in the two modes without
        // controls, so ShowError can bring it up there as well.
        close.SetActive(m_mode == eMode::Full || m_mode == eMode::Minimal);

        VideoPlayer& player = GetNode().AddComponent<VideoPlayer>();
        m_player = &player;
        player.playOnAwake = false;
        player.aspectRatio = eVideoAspectRatio::FitInside;
        player.SetAudioOutputMode(eVideoAudioOutputMode::Direct);
        // The surface is given the player's texture once, before anything is decoded; Draw skips
        // it for as long as it is empty.
        surface.texture = player.Texture();
        // Both listeners are attached before SetUrl and Play, so a failure reported during either
        // call is not missed.
        player.errorReceived.AddListener([this](const std::string& why) { ShowError(why); });
        player.loopPointReached.AddListener([this] { CloseIfOpen(); });
        player.SetUrl(m_url);
        player.Play();
    }

    void BuildBar(Node& overlay, bool full) {
        Node& bar = overlay.AddChild("FullScreenMovieControls");
        bar.rect.anchorMin = {0.0f, 1.0f};
        bar.rect.anchorMax = {1.0f, 1.0f};
        bar.rect.offsetMin = {0.0f, -220.0f};
        bar.rect.offsetMax = {0.0f, 0.0f};
        bar.AddComponent<Image>(kBarColor).raycastTarget = true;
        m_bar = &bar;

        // Space kept free at each end of the seek bar. With the extra controls, the left is 40
        // offset + 140 button + 40 gap = 220, and the right is 40 offset + 300 time text + 40 gap
        // = 380.
        float left = 60.0f, right = 60.0f;
        if (full) {
            AddRoundButton(
                bar, FullScreenMoviePlayer::kPlayPauseName,
                RectTransform::Box({0, 0.5f}, {0, 0.5f}, {40, 0}, {140, 140}), eIcon::Pause,
                [this] { TogglePlay(); }, &m_playPauseIcon);
            Node& time = bar.AddChild(FullScreenMoviePlayer::kTimeName);
            time.rect = RectTransform::Box({1, 0.5f}, {1, 0.5f}, {-40, 0}, {300, 100});
            TextStyle style;
            style.size = 44.0f;
            style.color = kWhite;
            style.align = eTextAlign::MiddleRight;
            style.wrap = false;
            m_time = &time.AddComponent<Text>("", style);
            left = 220.0f;
            right = 380.0f;
        }
        Node& seek = bar.AddChild(FullScreenMoviePlayer::kSeekBarName);
        seek.rect.anchorMin = {0.0f, 0.5f};
        seek.rect.anchorMax = {1.0f, 0.5f};
        seek.rect.offsetMin = {left, -50.0f};
        seek.rect.offsetMax = {-right, 50.0f};
        m_seek = &seek.AddComponent<MovieSeekBar>();
        m_seek->onSeek = [this](float v) {
            // The bar's fraction becomes seconds: 0.25 of an 80 second video seeks to 20. Without
            // a positive length there is nothing to scale by, so the seek is dropped.
            if (VideoPlayer* p = m_player.Get(); p && p->Length() > 0)
                p->SetTime(static_cast<double>(v) * p->Length());
        };
    }

    void OnUpdate() override {
        if (Input::GetKeyDown(eKey::Escape)) {
            CloseIfOpen();
            return;
        }
        VideoPlayer* p = m_player.Get();
        if (!p)
            return;
        // Read from the player on each update rather than set in TogglePlay, so the symbol also
        // follows state changes that did not come from the button. The pointer is null outside
        // Full mode.
        if (m_playPauseIcon)
            m_playPauseIcon->icon = p->IsPlaying() ? eIcon::Pause : eIcon::Play;
        const double length = p->Length();
        // The length test also guards the division.
        if (m_seek && !m_seek->IsHeld() && length > 0)
            m_seek->value = static_cast<float>(p->Time() / length);
        if (m_time)
            m_time->SetText(length > 0 ? Clock(p->Time()) + " / " + Clock(length) : "");
    }

    void TogglePlay() {
        if (VideoPlayer* p = m_player.Get())
            p->IsPlaying() ? p->Pause() : p->Play();
    }

    // Leaves the overlay open with the reason on it. The bar goes, since there is nothing to
    // control, and the close control appears even in modes that normally hide it.
    void ShowError(const std::string& why) {
        Log::Warning("Full-screen movie: " + why + ": " + m_url);
        m_message->SetText(why);
        m_message->GetNode().SetActive(true);
        if (m_bar)
            m_bar->SetActive(false);
        m_close->SetActive(true);
    }

    // Only the movie that is open closes: a replaced one is on its way out.
    void CloseIfOpen() {
        if (OpenRoot().Get() == &GetNode())
            FullScreenMoviePlayer::Close();
    }

    std::string m_url;
    eFullScreenMovieControlMode m_mode;
    Ref<VideoPlayer> m_player;
    // Into this node's own subtree, which goes together with this component.
    Text* m_message = nullptr;
    Node* m_close = nullptr;
    Node* m_bar = nullptr;
    MovieIcon* m_playPauseIcon = nullptr;
    MovieSeekBar* m_seek = nullptr;
    Text* m_time = nullptr;
};

} // namespace

void FullScreenMoviePlayer::Play(const std::string& url, eFullScreenMovieControlMode controlMode) {
    Close();
    // A root of its own, after every other: drawn on top, hit first.
    Node& root = Runtime::Get().CreateRoot(kRootName);
    // The handle is set before MovieView is added, so a CloseIfOpen or Player call made once the
    // view exists already finds this root.
    OpenRoot() = Ref<Node>(&root);
    root.AddComponent<MovieView>(url, controlMode);
}

// The second test covers a root that something other than Close has marked for destruction: it
// still exists until the frame ends but no longer counts as open.
bool FullScreenMoviePlayer::IsOpen() {
    Node* root = OpenRoot().Get();
    return root && !root->IsDestroyPending();
}

// Harmless to call with no movie open, as Play does. Resetting the handle right away makes IsOpen
// false immediately and keeps late events of the old movie from closing its successor.
void FullScreenMoviePlayer::Close() {
    if (Node* root = OpenRoot().Get())
        root->Destroy();
    OpenRoot().Reset();
}

VideoPlayer* FullScreenMoviePlayer::Player() {
    if (!IsOpen())
        return nullptr;
    auto* view = OpenRoot()->GetComponent<MovieView>();
    // The view's own player handle may still be empty, so callers must expect null even while a
    // movie is open.
    return view ? view->Player() : nullptr;
}

} // namespace engine

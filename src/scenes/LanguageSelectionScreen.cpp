// "LanguageSelectionScreen": the first screen. It carries the app-wide
// singletons, the language dropdown and the start control.

#include "app/AddressStart.h"
#include "app/AppManager.h"
#include "app/AppNavigationManager.h"
#include "app/ButtonHandler.h"
#include "app/RequestPermissionsScript.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "localization/DropdownManager.h"
#include "localization/LocalizationManager.h"
#include "localization/LocalizedUIText.h"
#include "localization/TextManager.h"
#include "qr/VideoAddress.h"
#include "scenes/Cards.h"
#include "scenes/Dialogs.h"
#include "scenes/Screens.h"
#include "scenes/Theme.h"
#include "scenes/Widgets.h"

using engine::Node;
using engine::RectTransform;

namespace scenes {

namespace {

// The start control: acknowledges the choice (the "LangSelected"
// animation, with the chosen language's word for it), then starts the app
// once the acknowledgement has been seen.
class StartControl : public engine::Component {
  public:
    engine::Ref<ButtonHandler> handler;
    engine::Ref<AppNavigationManager> navigation;
    engine::Ref<engine::Text> acknowledgement;

    // Runs from the start button's click. The label gets its text before the handler is told of
    // the choice, so the words are in place when the acknowledgement appears. They are looked up
    // at the press and not at build time, so they follow the language current at that moment. Each
    // reference is tested on its own: without a label or a localization manager the app still
    // starts.
    void Press() {
        if (m_pressed)
            return;
        // Set before anything else and never cleared here, so further clicks during the wait
        // cannot queue a second start.
        m_pressed = true;
        if (acknowledgement)
            if (auto* loc = LocalizationManager::Instance())
                acknowledgement->SetText(loc->GetLocalizedUIText("language_chosen_text"));
        if (handler)
            handler->OnLangualgeSelected();
        StartTask(StartAfterAcknowledgement());
    }

  private:
    engine::Task StartAfterAcknowledgement() {
        // The wait leaves the acknowledgement on view for 0.6 seconds before the screen is left.
        // The navigation reference is tested after it, so the test holds for the moment of the
        // call.
        co_await engine::WaitForSeconds(0.6);
        if (navigation)
            navigation->StartApplication();
    }
    bool m_pressed = false;
};

// An open book drawn from shapes, for the top of the screen.
void BookEmblem(Node& parent) {
    Node& emblem = parent.AddChild("Emblem");
    emblem.rect = RectTransform::Box({0.5f, 0.0f}, {0.5f, 0.0f}, {0, 230}, {420, 300});
    // Reaches the emblem's lower edge while the pages stop 20 above it, so a strip of it shows
    // beneath them.
    theme::Panel(emblem, "Shadow", RectTransform::Stretch(10, 30, 10, 0), theme::kPrimaryDark, 36);
    Node& left = theme::Panel(emblem, "LeftPage", RectTransform::Stretch(0, 0, 0, 20), theme::kSurface, 30);
    // Both pages start as full-width stretches and are then cut at the middle anchor. With an
    // emblem 420 wide, the left page covers 0 to 204 and the right one 216 to 420, leaving a
    // gutter of 12. Assigning offsetMax replaces both components, so the bottom inset of 20 is
    // given again as -20.
    left.rect.anchorMax = {0.5f, 1.0f};
    left.rect.offsetMax = {-6, -20};
    Node& right = theme::Panel(emblem, "RightPage", RectTransform::Stretch(0, 0, 0, 20), theme::kSurface, 30);
    right.rect.anchorMin = {0.5f, 0.0f};
    right.rect.offsetMin = {6, 0};
    // The lines start at 60, 106, 152 and 198 from the page's top. The fourth on the right page is
    // cut short to make room for the play mark: on a page 204 wide it runs from 36 to 94, and the
    // disc's left edge is at about 117.
    for (int i = 0; i < 4; ++i) {
        theme::Panel(left, "Line", RectTransform::Row(60.0f + i * 46.0f, 14, 36, 36), theme::kDivider, 7);
        theme::Panel(right, "Line", RectTransform::Row(60.0f + i * 46.0f, 14, 36, i == 3 ? 110.0f : 36.0f),
                     theme::kDivider, 7);
    }
    // A play mark on the right page: the book comes alive.
    theme::Panel(right, "Play", RectTransform::Box({0.78f, 0.78f}, {0.5f, 0.5f}, {0, 0}, {84, 84}),
                 theme::kPrimary, 42);
    // The glyph's box has the disc's anchor and size but sits 4 further right, because a
    // right-pointing triangle looks off-centre when centred by its box.
    auto& tri =
        theme::Label(right, "PlayMark", RectTransform::Box({0.78f, 0.78f}, {0.5f, 0.5f}, {4, 0}, {84, 84}),
                     "\xE2\x96\xB6", theme::Style(40, engine::eFont::Bold, theme::kOnPrimary));
    (void)tri;
}

} // namespace

// Builds the whole node tree in code. Components are added first and wired through their public
// fields afterwards, so a component must not count on those fields while it is being constructed.
void BuildLanguageSelectionScreen(const AppSettings& s) {
    auto& rt = engine::Runtime::Get();

    // The app-wide singletons, in the order they need each other.
    auto& app = rt.CreateRoot("AppManager").AddComponent<AppManager>();
    app.messageBoxTemplate = MessageBoxTemplate();
    app.loadingPanelTemplate = LoadingPanelTemplate();
    app.loadingPanelWithProgressTemplate = LoadingPanelWithProgressTemplate();
    rt.CreateRoot("LocalizationManager").AddComponent<LocalizationManager>();
    auto& downloader = rt.CreateRoot("DataDownloader").AddComponent<DataDownloader>();
    downloader.downloadURL = s.downloadURL;
    downloader.urlVideoWebPath = s.urlVideoWebPath;
    downloader.publicProbeURL = s.publicProbeURL;
    // Taken from the card layout's constants, so the downloader's icon size follows when the cards
    // are resized.
    downloader.iconWidth = kCardIconWidth;
    downloader.iconHeight = kCardIconHeight;
    rt.CreateRoot("TextManager").AddComponent<TextManager>();

    auto& navigation = rt.CreateRoot("Navigation").AddComponent<AppNavigationManager>();
    navigation.inputType = s.inputType;
    rt.CreateRoot("Permissions").AddComponent<RequestPermissionsScript>();

    Node& canvas = rt.CreateRoot("Canvas");
    theme::Panel(canvas, "Background", RectTransform::Stretch(), theme::kBackground)
        .GetComponent<engine::Image>()
        ->raycastTarget = false;
    Node& header = theme::Panel(canvas, "Header", RectTransform::Row(0, 760), theme::kAccent);
    header.GetComponent<engine::Image>()->raycastTarget = false;
    // The insets of -40 push the rounded ends past both sides of the header. The strip is 120 high
    // with a radius of 60 and starts 60 above the header's lower edge, so its upper corners round
    // off the accent colour there.
    theme::Panel(header, "Curve", RectTransform::Row(700, 120, -40, -40), theme::kBackground, 60);
    BookEmblem(header);

    // Created empty, like the other localized labels here; the LocalizedUIText added to its node
    // carries the key for its words.
    auto& title = theme::Label(canvas, "Title", RectTransform::Row(840, 130, 60, 60), "",
                               theme::Style(88, engine::eFont::Bold, theme::kInk));
    title.GetNode().AddComponent<LocalizedUIText>("app_title_text");
    auto& tagline = theme::Label(canvas, "Tagline", RectTransform::Row(980, 150, 110, 110), "",
                                 theme::Style(42, engine::eFont::Regular, theme::kInkSoft));
    tagline.GetNode().AddComponent<LocalizedUIText>("app_tagline_text");

    // The language dropdown: option 0 is the prompt, 1 to 4 the languages.
    Node& ddNode = canvas.AddChild("LanguageDropdown");
    ddNode.rect = RectTransform::Row(1230, 150, 140, 140);
    auto& dd = ddNode.AddComponent<engine::Dropdown>();
    dd.textSize = 48;
    dd.rowHeight = 140;
    dd.cornerRadius = 28;
    dd.backgroundColor = theme::kSurface;
    dd.textColor = theme::kInk;
    dd.markColor = theme::kPrimary;
    dd.selectedRowColor = theme::kAccentSoft;
    // Left blank because the prompt is localized, through the key given to DropdownManager below.
    // The language names are literals, each written in its own language, so they read the same
    // whichever language is current.
    dd.AddOption("");
    dd.AddOption("Русский");
    dd.AddOption("Oʻzbekcha");
    dd.AddOption("English");
    dd.AddOption("日本語", engine::eFont::Japanese);
    ddNode.AddComponent<DropdownManager>().langSelectKey = "select_language_text";

    // The start control with its acknowledgement.
    Node& startArea = canvas.AddChild("StartArea");
    startArea.rect = RectTransform::Row(1440, 330, 140, 140);
    // An out-parameter: the button helper points it at its caption, which is then given its
    // localization key.
    engine::Text* caption = nullptr;
    auto& startButton = theme::Button(startArea, "StartButton", RectTransform::Row(0, 160), theme::kPrimary,
                                      theme::Style(54, engine::eFont::Bold, theme::kOnPrimary), &caption);
    caption->GetNode().AddComponent<LocalizedUIText>("start_btn_text");
    Node& ack = theme::Panel(startArea, "Acknowledgement", RectTransform::Row(200, 100, 40, 40),
                             theme::kAccentSoft, 50);
    // Starts transparent, not inactive; the "Chosen" state below brings it into view.
    ack.tween.alpha = 0.0f;
    auto& ackText = theme::Label(ack, "Label", RectTransform::Stretch(20, 0, 20, 0), "",
                                 theme::Style(42, engine::eFont::Bold, theme::kAccent));
    auto& animator = startArea.AddComponent<engine::Animator>();
    engine::AnimatorState chosen =
        engine::AnimatorState::Pop("Chosen", engine::AnimatorCondition::Bool("LangSelected"), &ack);
    // Scales the button to 1.06 and back along with the pop, so it ends at its normal size. Add
    // further tweens before the state is handed to AddState.
    chosen.Tween(&startButton.GetNode(), engine::eTweenProperty::Scale, 1.06f, std::nullopt,
                 engine::eTweenShape::ToAndBack);
    animator.AddState(chosen);
    auto& handler = startArea.AddComponent<ButtonHandler>();
    auto& start = startArea.AddComponent<StartControl>();
    start.handler = &handler;
    start.navigation = &navigation;
    start.acknowledgement = &ackText;
    engine::Ref<StartControl> startRef(&start);
    startButton.onClick.AddListener(Bind(startRef, &StartControl::Press));

    auto& version = theme::Label(canvas, "Version", RectTransform::Row(1820, 60, 60, 60), "",
                                 theme::Style(30, engine::eFont::Regular, theme::kInkSoft));
    // These four assignments replace the anchors and offsets that Row set, so its 1820 does not
    // decide the position. The label hangs from the bottom edge, from 90 to 30 above it, at
    // whatever height the canvas has.
    version.GetNode().rect.anchorMin = {0, 1};
    version.GetNode().rect.anchorMax = {1, 1};
    version.GetNode().rect.offsetMin = {60, -90};
    version.GetNode().rect.offsetMax = {-60, -30};
    version.GetNode().AddComponent<LocalizedUIText>("version_text", BC_VERSION);

    // Opened on an address with a video name: past this screen to the video.
    if (!s.startAddress.empty() && VideoAddress::NameParameter(s.startAddress)) {
        auto& start = rt.CreateRoot("AddressStart").AddComponent<AddressStart>();
        // The name parameter can be present and still yield no video name; AddressStart is then
        // created with an empty one.
        start.videoName = VideoAddress::VideoName(s.startAddress, s.siteOrigins).value_or("");
        start.preferredLanguages = s.preferredLanguages;
    }
}

} // namespace scenes

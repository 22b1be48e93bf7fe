/*
 * Builds the app's modal layers: a message box, a plain loading panel and a loading panel with
 * progress. Each template first makes its root a full-size scrim that takes presses, then puts a
 * centred card on it and fills the card with rows at fixed offsets. Where a controller component
 * sits on the root, the template hands it references to the widgets it has just made, so the
 * controller need not search for them. The message box also gets a small component that rearranges
 * its buttons every animation step, following whether the second one is active.
 */
#include "scenes/Dialogs.h"

#include "app/LoadingPanel.h"
#include "app/MessageBox.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "localization/LocalizedUIText.h"
#include "scenes/Spinner.h"
#include "scenes/Theme.h"
#include "scenes/Widgets.h"

using engine::Node;
using engine::RectTransform;
using engine::Vec2;

namespace scenes {

namespace {

// Lays out the message box buttons: side by side (first one quiet, second
// one the main action) when the second is shown, else the first alone,
// centred and in the main colour.
// Arranged in the animation phase, before layout, so a box is right on the
// frame it first appears.
class DialogButtonRow : public engine::Component, public engine::IAnimated {
  public:
    // Both are set by the template after the component is added; until then Arrange does nothing.
    engine::Ref<Node> first;
    engine::Ref<Node> second;

    void Animate(float) override { Arrange(); }

  private:
    // Registration and removal are a pair: the UI system is given a raw pointer, which must not
    // outlast this component.
    void OnCreate() override { engine::Runtime::Get().Ui().AddAnimated(this); }
    void OnDestroy() override { engine::Runtime::Get().Ui().RemoveAnimated(this); }
    void Arrange() {
        if (!first || !second)
            return;
        // The box's buttonTwoObj is this same node, so switching it on or off is all it takes to
        // change the arrangement.
        const bool two = second->ActiveSelf();
        // The row is 800 wide (920 less 60 on each side), so a lone button is 500 wide. With two,
        // the first ends at 400 - 16 = 384 and the second starts at 416, a gap of 32. The whole
        // rect is written anew each time, so the anchors of the two-button form don't linger in
        // the single one.
        first->rect = two ? RectTransform::Stretch(0, 0, 0, 0) : RectTransform::Stretch(150, 0, 150, 0);
        if (two) {
            first->rect.anchorMax = {0.5f, 1.0f};
            first->rect.offsetMax = {-16, 0};
        }
        // The colour is set on each pass, except while the button is held, when its current colour
        // is left in place. The node needs a Button beside its Image, since the held test uses it
        // directly.
        if (auto* img = first->GetComponent<engine::Image>();
            img && !first->GetComponent<engine::Button>()->IsHeld())
            img->color = two ? theme::kAccentSoft : theme::kPrimary;
        // Found by name: without a child called "Label" the caption keeps its old colour, which
        // may not suit the new background.
        if (auto* label = first->FindChild("Label"))
            label->GetComponent<engine::Text>()->style.color = two ? theme::kAccent : theme::kOnPrimary;
    }
};

// Works on the root itself rather than adding a child, so the scrim lives and is hidden together
// with its dialog.
Node& Scrim(Node& root) {
    root.rect = RectTransform::Stretch();
    auto& scrim = root.AddComponent<engine::Image>(theme::kScrim);
    scrim.raycastTarget = true; // a modal layer: nothing beneath takes the press
    // A press on the scrim itself must do nothing, yet still be taken.
    root.AddComponent<engine::Button>();
    return root;
}

} // namespace

// The rows are placed by hand in a card 780 high: title 30 to 226, message 236 to 546, buttons 560
// to 710. Making one taller means moving those below it.
engine::Template MessageBoxTemplate() {
    return engine::Template("MessageBox", [](Node& root) {
        Scrim(root);
        Node& card =
            theme::Panel(root, "Card", RectTransform::Box({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {920, 780}),
                         theme::kSurface, 40);
        auto& box = root.AddComponent<MessageBox>();
        // A long title ("Download over mobile data") takes two lines.
        box.titleText = &theme::Label(card, "Title", RectTransform::Row(30, 196, 50, 50), "",
                                      theme::Style(56, engine::eFont::Bold));
        box.messageText = &theme::Label(
            card, "Message", RectTransform::Row(236, 310, 60, 60), "",
            theme::Style(42, engine::eFont::Regular, theme::kInkSoft, engine::eTextAlign::UpperCenter));
        Node& row = card.AddChild("Buttons");
        row.rect = RectTransform::Row(560, 150, 60, 60);
        // Filled in by theme::Button with each button's caption, which the box needs apart from
        // the button.
        engine::Text* one = nullptr;
        engine::Text* two = nullptr;
        auto& b1 = theme::Button(row, "ButtonOne", RectTransform::Stretch(), theme::kAccentSoft,
                                 theme::Style(44, engine::eFont::Bold, theme::kAccent), &one);
        auto& b2 = theme::Button(row, "ButtonTwo", RectTransform::Stretch(), theme::kPrimary,
                                 theme::Style(44, engine::eFont::Bold, theme::kOnPrimary), &two);
        // The second button's place in the right half is fixed here once; DialogButtonRow moves
        // only the first.
        b2.GetNode().rect.anchorMin = {0.5f, 0.0f};
        b2.GetNode().rect.offsetMin = {16, 0};
        box.buttonOne = &b1;
        box.buttonTwo = &b2;
        box.buttonText = one;
        box.buttonTwoText = two;
        box.buttonTwoObj = &b2.GetNode();
        // Both buttons close their box.
        engine::Ref<MessageBox> self(&box);
        b1.onClick.AddListener(Bind(self, &MessageBox::CloseMessageBox));
        b2.onClick.AddListener(Bind(self, &MessageBox::CloseMessageBox));
        // Sits on the row, not on the second button, as it has to keep working while that button
        // is inactive.
        auto& layout = row.AddComponent<DialogButtonRow>();
        layout.first = &b1.GetNode();
        layout.second = &b2.GetNode();
    });
}

// Has no controller and no control that closes it: whoever shows the panel also has to take it
// away.
engine::Template LoadingPanelTemplate() {
    return engine::Template("LoadingPanel", [](Node& root) {
        Scrim(root);
        Node& card =
            theme::Panel(root, "Card", RectTransform::Box({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {560, 460}),
                         theme::kSurface, 40);
        Node& spin = card.AddChild("Spinner");
        spin.rect = RectTransform::Box({0.5f, 0.0f}, {0.5f, 0.0f}, {0, 70}, {200, 200});
        spin.AddComponent<Spinner>().color = theme::kPrimary;
        auto& label = theme::Label(card, "Label", RectTransform::Row(310, 90, 30, 30), "",
                                   theme::Style(44, engine::eFont::Bold));
        // The label is built empty, its words being looked up by this key.
        label.GetNode().AddComponent<LocalizedUIText>("loading_text");
    });
}

engine::Template LoadingPanelWithProgressTemplate() {
    return engine::Template("LoadingPanelWithProgress", [](Node& root) {
        Scrim(root);
        Node& card =
            theme::Panel(root, "Card", RectTransform::Box({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {920, 640}),
                         theme::kSurface, 40);
        auto& panel = root.AddComponent<LoadingPanel>();
        Node& spin = card.AddChild("Spinner");
        spin.rect = RectTransform::Box({0.5f, 0.0f}, {0.5f, 0.0f}, {0, 50}, {130, 130});
        spin.AddComponent<Spinner>().color = theme::kPrimary;
        panel.loadingText = &theme::Label(card, "FileLine", RectTransform::Row(200, 110, 60, 60), "",
                                          theme::Style(40, engine::eFont::Regular, theme::kInkSoft));
        Node& bar = card.AddChild("Progress");
        bar.rect = RectTransform::Row(330, 36, 60, 60);
        auto& slider = bar.AddComponent<engine::Slider>();
        // The bar only displays progress: it takes no input and shows no handle that would invite
        // a drag.
        slider.interactable = false;
        slider.showHandle = false;
        slider.fillColor = theme::kPrimary;
        slider.trackColor = theme::kDivider;
        panel.slider = &slider;
        panel.progressText = &theme::Label(card, "Percent", RectTransform::Row(380, 70, 60, 60), "0%",
                                           theme::Style(44, engine::eFont::Bold));
        engine::Text* caption = nullptr;
        auto& stop =
            theme::Button(card, "StopButton", RectTransform::Row(480, 120, 200, 200), theme::kAccentSoft,
                          theme::Style(42, engine::eFont::Bold, theme::kAccent), &caption);
        caption->GetNode().AddComponent<LocalizedUIText>("stop_btn_text");
        // Unlike the message box's buttons, this one gets no listener here; the panel receives it
        // both as a button and, below, as the node that carries it.
        panel.cancelBtn = &stop;
        panel.btn = &stop.GetNode();
    });
}

} // namespace scenes

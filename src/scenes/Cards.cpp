#include "scenes/Cards.h"

#include "app/AppNavigationManager.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "scenes/Theme.h"
#include "screens/Book.h"

#include <algorithm>
#include <string>

using engine::Node;
using engine::RectTransform;

namespace scenes {

namespace {

constexpr float kSubtitleTop = 142.0f;
constexpr float kSubtitleHeight = 48.0f; // one line

// The detail panel's card shows its texts whole: the subtitle wraps, the
// description has all its lines, and the column scrolls inside the card
// when they are taller than it. Laid out in the animation phase (before the
// list measures its content), again only when a text, its face or the
// column's width changed. Where the platform draws no text (headless) the
// card keeps the fixed rows of the list's card.
class WholeTextColumn : public engine::Component, public engine::IAnimated {
  public:
    engine::Ref<engine::ScrollList> list;
    engine::Ref<engine::Text> subtitle;
    engine::Ref<engine::Text> description;
    engine::Ref<Node> divider;
    engine::Ref<Node> descriptionBox;

    void Animate(float) override {
        if (!list || !subtitle || !description || !divider || !descriptionBox)
            return;
        const float width = list->GetNode().layoutRect.w;
        if (width <= 0.0f)
            return; // not laid out yet
        std::string key = std::to_string(width) + '\x1f' +
                          std::to_string(static_cast<int>(subtitle->style.font)) + '\x1f' +
                          std::to_string(static_cast<int>(description->style.font)) + '\x1f' +
                          subtitle->GetText() + '\x1f' + description->GetText();
        if (key == m_laidOut)
            return;
        m_laidOut = std::move(key);
        const auto subtitleHeight = subtitle->WholeHeight(width);
        const auto descriptionHeight = description->WholeHeight(width);
        if (!subtitleHeight || !descriptionHeight)
            return;
        float y = kSubtitleTop;
        const float sh = std::max(kSubtitleHeight, *subtitleHeight);
        subtitle->GetNode().rect = RectTransform::Row(y, sh);
        y += sh + 6.0f;
        divider->rect = RectTransform::Row(y, 4, 0, 200);
        y += 16.0f;
        descriptionBox->rect = RectTransform::Row(y, *descriptionHeight);
        list->contentHeight = y + *descriptionHeight + 8.0f;
    }

  private:
    void OnCreate() override { engine::Runtime::Get().Ui().AddAnimated(this); }
    void OnDestroy() override { engine::Runtime::Get().Ui().RemoveAnimated(this); }
    std::string m_laidOut;
};

} // namespace

engine::Template BookCardTemplate(eCardUse use) {
    return engine::Template("Book", [use](Node& root) {
        root.rect = RectTransform::Row(0, kCardHeight);
        Node& card = theme::Panel(root, "Card", RectTransform::Stretch(40, 12, 40, 12), theme::kSurface, 36);
        auto& book = root.AddComponent<Book>();

        constexpr float kInset = 14;
        Node& cover =
            theme::Panel(card, "CoverBack",
                         RectTransform::Box({0, 0.5f}, {0, 0.5f}, {30, 0},
                                            {kCardIconWidth + 2 * kInset, kCardIconHeight + 2 * kInset}),
                         theme::kAccentSoft, 24);
        // A plain cover with a spine, for a book whose icon is not there.
        Node& placeholder = theme::Panel(cover, "IconPlaceholder", RectTransform::Stretch(56, 40, 56, 40),
                                         theme::WithAlpha(theme::kSurface, 0.7f), 12);
        placeholder.GetComponent<engine::Image>()->raycastTarget = false;
        RectTransform spine;
        spine.anchorMax = {0, 1};
        spine.offsetMax = {22, 0};
        theme::Panel(placeholder, "Spine", spine, theme::WithAlpha(theme::kAccent, 0.35f), 6)
            .GetComponent<engine::Image>()
            ->raycastTarget = false;
        book.iconPlaceholder = &placeholder;
        Node& icon = cover.AddChild("Icon");
        icon.rect = RectTransform::Stretch(kInset, kInset, kInset, kInset);
        auto& image = icon.AddComponent<engine::Image>();
        image.preserveAspect = true;
        image.raycastTarget = false;
        book.bookIcon = &image;

        Node& column = card.AddChild("Texts");
        column.rect = RectTransform::Stretch(360, 26, 30, 26);
        column.clipChildren = true; // a long description ends at the card's edge
        const bool whole = use == eCardUse::DetailPanel;
        // In the detail panel the texts scroll inside the column.
        WholeTextColumn* wholeTexts = whole ? &column.AddComponent<WholeTextColumn>() : nullptr;
        Node& texts = whole ? column.AddChild("TextsContent") : column;
        if (whole) {
            auto& list = column.AddComponent<engine::ScrollList>();
            list.content = &texts;
            wholeTexts->list = &list;
        }
        // Two lines of title, in Japanese too (its font's lines are taller);
        // a longer title ends in "…" and never runs into the subtitle.
        auto titleStyle = theme::Style(46, engine::eFont::Bold, theme::kInk, engine::eTextAlign::UpperLeft);
        book.bookTitle = &theme::Label(texts, "Title", RectTransform::Row(0, 140), "", titleStyle);
        auto subtitleStyle =
            theme::Style(32, engine::eFont::Regular, theme::kAccent, engine::eTextAlign::UpperLeft);
        subtitleStyle.wrap = whole; // on the list one line; a longer one ends in "…"
        book.bookSubitle = &theme::Label(texts, "Subtitle", RectTransform::Row(kSubtitleTop, kSubtitleHeight),
                                         "", subtitleStyle);
        Node& divider =
            theme::Panel(texts, "Divider", RectTransform::Row(196, 4, 0, 200), theme::kDivider, 2);
        divider.GetComponent<engine::Image>()->raycastTarget = false;
        book.dividerLineImage = divider.GetComponent<engine::Image>();
        // As many whole lines of description as fit (four; three in
        // Japanese); a longer one ends in "…".
        Node& descriptionClip = texts.AddChild("DescriptionClip");
        descriptionClip.rect = RectTransform::Row(208, 150);
        descriptionClip.clipChildren = true;
        book.bookDescription = &theme::Label(
            descriptionClip, "Description", RectTransform::Stretch(), "",
            theme::Style(30, engine::eFont::Regular, theme::kInkSoft, engine::eTextAlign::UpperLeft));
        if (wholeTexts) {
            wholeTexts->subtitle = book.bookSubitle.Get();
            wholeTexts->divider = &divider;
            wholeTexts->descriptionBox = &descriptionClip;
            wholeTexts->description = book.bookDescription.Get();
        }

        if (use == eCardUse::BookList) {
            // The whole card is the control that opens the book.
            auto& button = card.AddComponent<engine::Button>();
            engine::Ref<Book> self(&book);
            button.onClick.AddListener([self] {
                Node* nav = engine::Screens::Find("Navigation");
                auto* manager = nav ? nav->GetComponent<AppNavigationManager>() : nullptr;
                if (manager && self)
                    manager->GoToQRReader(*self);
            });
        }
    });
}

} // namespace scenes

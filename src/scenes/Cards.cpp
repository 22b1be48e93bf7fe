#include "scenes/Cards.h"

#include "app/AppNavigationManager.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "scenes/Theme.h"
#include "screens/Book.h"

using engine::Node;
using engine::RectTransform;

namespace scenes {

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

        Node& texts = card.AddChild("Texts");
        texts.rect = RectTransform::Stretch(360, 26, 30, 26);
        texts.clipChildren = true; // a long description ends at the card's edge
        // Two lines of title, in Japanese too (its font's lines are taller);
        // a longer title ends in "…" and never runs into the subtitle.
        auto titleStyle = theme::Style(46, engine::eFont::Bold, theme::kInk, engine::eTextAlign::UpperLeft);
        book.bookTitle = &theme::Label(texts, "Title", RectTransform::Row(0, 140), "", titleStyle);
        auto subtitleStyle =
            theme::Style(32, engine::eFont::Regular, theme::kAccent, engine::eTextAlign::UpperLeft);
        subtitleStyle.wrap = false; // one line; a longer one ends in "…"
        book.bookSubitle = &theme::Label(texts, "Subtitle", RectTransform::Row(142, 48), "", subtitleStyle);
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

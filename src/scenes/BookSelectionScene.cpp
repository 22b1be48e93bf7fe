// "BookSelectionScene": the book list with pull-to-refresh.

#include "app/AppNavigationManager.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/ImageCodec.h"
#include "engine/io/TextAssets.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/PullToRefresh.h"
#include "engine/ui/Text.h"
#include "localization/LocalizedUIText.h"
#include "scenes/Cards.h"
#include "scenes/Screens.h"
#include "scenes/Theme.h"
#include "scenes/Widgets.h"
#include "screens/BooksManager.h"
#include "screens/MyScrollView.h"

#include <fstream>
#include <iterator>

using engine::Node;
using engine::RectTransform;

namespace scenes {

namespace {

// The two rows fill 150 of the 170 units: the arrow runs from 10 to 70 and the text from 70 to
// 150, leaving 20 below. The label starts empty because LocalizedUIText supplies its words by key.
engine::Template HintTemplate() {
    return engine::Template("PullDownToLoadMore", [](Node& root) {
        root.rect = RectTransform::Row(0, 170);
        auto& arrow = theme::Label(root, "Arrow", RectTransform::Row(10, 60), "\xE2\x86\x93",
                                   theme::Style(48, engine::eFont::Bold, theme::kAccent));
        (void)arrow;
        auto& label = theme::Label(root, "Label", RectTransform::Row(70, 80, 60, 60), "",
                                   theme::Style(36, engine::eFont::Regular, theme::kInkSoft));
        label.GetNode().AddComponent<LocalizedUIText>("pull_down_to_load_more_text");
    });
}

// The content server the shipped books' addresses are written for.
constexpr std::string_view kShippedBaseUrl = "http://127.0.0.1:4000/public/files/";

// An address of a shipped book on the content server the app is set to.
std::string OnContentServer(const std::string& url, const std::string& base) {
    // Only the prefix is swapped: with a base of "B/", the shipped prefix plus "a.png" becomes
    // "B/a.png". No slash is inserted, so the base must end in one. An address with another
    // prefix, or an empty base, leaves the url as it is.
    return url.starts_with(kShippedBaseUrl) && !base.empty() ? base + url.substr(kShippedBaseUrl.size())
                                                             : url;
}

// The books that ship with the app, with their icons from assets/Icons and
// their icon addresses on the content server the app is set to (the
// catalogue lists them there too).
void LoadPreloadedBooks(BooksManager& manager, const std::string& contentBase) {
    auto text = engine::TextAssets::Load("preloaded-books.json");
    auto data = text ? ReadBooksData(*text) : std::nullopt;
    // A missing file and an unreadable one both end here, before the manager's two lists are
    // touched.
    if (!data) {
        engine::Log::Error("The preloaded books could not be read");
        return;
    }
    std::vector<BookItemPtr> books;
    std::vector<engine::TexturePtr> textures;
    for (auto& book : data->books) {
        // The loop runs over pointers so that the new address is written into the book itself, for
        // all four languages.
        for (std::string* logo : {&book->logo.ru, &book->logo.uz, &book->logo.en, &book->logo.jp})
            *logo = OnContentServer(*logo, contentBase);
        // The Russian logo's address names the icon file for every language. Without a "/" in it,
        // rfind gives npos, and npos + 1 wraps to 0, so the whole string is taken as the file
        // name.
        const std::string& url = book->logo.ru;
        const std::string file = url.substr(url.rfind('/') + 1);
        auto tex = std::make_shared<engine::Texture>(1, 1);
        std::ifstream in(engine::TextAssets::Root() / "Icons" / file, std::ios::binary);
        // A file that did not open yields no bytes, and the decode below then reports it. The
        // extra parentheses keep this line from being parsed as a function declaration.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        if (!engine::ImageCodec::LoadImageIntoTexture(*tex, bytes))
            engine::Log::Warning("Preloaded icon missing or unreadable: " + file);
        // Both lists grow together, even when the icon failed to decode, so index i in one always
        // belongs to index i in the other. Such a book still has a texture object, created as 1 by
        // 1.
        books.push_back(book);
        textures.push_back(tex);
    }
    manager.preloadedBooks = std::move(books);
    manager.preloadedBooksTextures = std::move(textures);
}

} // namespace

void BuildBookSelectionScene(const AppSettings& s) {
    auto& rt = engine::Runtime::Get();
    // The book cards find this node by the name "Navigation" when pressed, so the name must match
    // the one in BookCardTemplate.
    auto& navigation = rt.CreateRoot("Navigation").AddComponent<AppNavigationManager>();
    navigation.inputType = s.inputType;

    Node& canvas = rt.CreateRoot("Canvas");
    theme::Panel(canvas, "Background", RectTransform::Stretch(), theme::kBackground)
        .GetComponent<engine::Image>()
        ->raycastTarget = false;

    // The list, under the header.
    Node& listNode = canvas.AddChild("BookList");
    // The top inset of 230 is the header's height, so the list begins where the header ends; the
    // two numbers must change together.
    listNode.rect = RectTransform::Stretch(0, 230, 0, 0);
    listNode.clipChildren = true;
    auto& list = listNode.AddComponent<MyScrollView>();
    Node& content = listNode.AddChild("Content");
    content.rect = RectTransform::Row(0, 0);
    list.content = &content; // BooksManager lays the rows out
    auto& refresh = listNode.AddComponent<engine::PullToRefresh>();
    refresh.scrollList = &list;
    refresh.color = theme::kPrimary;

    Node& header = theme::Panel(canvas, "Header", RectTransform::Row(0, 230), theme::kAccent);
    engine::Text* back = nullptr;
    // The button hands its caption back through the last argument, which is why the arrow can be
    // set only after this call.
    auto& backButton =
        theme::Button(header, "Back", RectTransform::Box({0, 0.5f}, {0, 0.5f}, {30, 10}, {130, 130}),
                      theme::WithAlpha(theme::kOnPrimary, 0.18f),
                      theme::Style(60, engine::eFont::Bold, theme::kOnPrimary), &back);
    back->SetText("\xE2\x80\xB9");
    engine::Ref<AppNavigationManager> nav(&navigation);
    backButton.onClick.AddListener(Bind(nav, &AppNavigationManager::GoToLanguageSelection));
    // The side insets are equal to keep the title centred, and wide enough for the back button:
    // that ends at 30 + 130 = 160, which leaves 30 before the title at 190.
    auto& title = theme::Label(header, "Title", RectTransform::Stretch(190, 20, 190, 0), "",
                               theme::Style(56, engine::eFont::Bold, theme::kOnPrimary));
    title.GetNode().AddComponent<LocalizedUIText>("book_list_title_text");

    // The short note after a pull that found nothing new.
    Node& note = theme::Panel(canvas, "UpToDateNote",
                              RectTransform::Box({0.5f, 0.0f}, {0.5f, 0.0f}, {0, 270}, {620, 110}),
                              theme::kGlassDense, 55);
    // The note lies over the list, so it must let presses through to the rows.
    note.GetComponent<engine::Image>()->raycastTarget = false;
    theme::Label(note, "Label", RectTransform::Stretch(30, 0, 30, 0), "",
                 theme::Style(40, engine::eFont::Bold, theme::kOnPrimary))
        .GetNode()
        .AddComponent<LocalizedUIText>("up_to_date_text");
    note.SetActive(false);

    // This comes last because the manager takes references to the note, content, list and refresh
    // control built above.
    auto& manager = rt.CreateRoot("BooksManager").AddComponent<BooksManager>();
    manager.upToDateNote = &note;
    manager.bookTemplate = BookCardTemplate(eCardUse::BookList);
    manager.pullDownToLoadMore = HintTemplate();
    manager.booksContainer = &content;
    manager.bookList = &list;
    manager.spacing = 8;
    manager.paddingTop = 24;
    manager.paddingBottom = 40;
    manager.refreshControl = &refresh;
    LoadPreloadedBooks(manager, s.urlVideoWebPath);
}

} // namespace scenes

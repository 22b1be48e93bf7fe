#include "screens/Book.h"

#include "engine/core/Node.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"

namespace {
bool IsBlank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}
} // namespace

void Book::SetupBook(BookItemPtr bookItem) {
    auto* loc = LocalizationManager::Instance();
    SetupFonts(loc && loc->CurrentLanguage() == Language::Japanese);
    const engine::TexturePtr icon = bookItem ? bookItem->GetIconTexture() : nullptr;
    if (bookIcon) {
        bookIcon->texture = icon;
        bookIcon->SetEnabled(icon != nullptr); // without a texture an image would fill its box with colour
    }
    if (iconPlaceholder)
        iconPlaceholder->SetActive(!icon);
    auto text = [&](const char* tag) {
        return (loc && bookItem) ? loc->GetLocalizedBookData(bookItem->BookID(), tag)
                                 : std::string("Localized Text Not Found!");
    };
    if (bookTitle)
        bookTitle->SetText(text("book_title"));
    if (bookSubitle)
        bookSubitle->SetText(text("book_subtitle"));
    if (bookDescription) {
        const std::string description = text("book_description");
        bookDescription->SetText(description);
        if (IsBlank(description) && dividerLineImage)
            dividerLineImage->SetEnabled(false);
    }
    bookInfo = std::move(bookItem);
}

void Book::SetupFonts(bool isJapanese) {
    if (bookTitle)
        bookTitle->style.font = isJapanese ? japaneseBoldFont : boldFont;
    if (bookSubitle)
        bookSubitle->style.font = isJapanese ? japaneseFont : regularFont;
    if (bookDescription)
        bookDescription->style.font = isJapanese ? japaneseFont : regularFont;
}

bool Book::NoJapaneseText() const {
    auto* loc = LocalizationManager::Instance();
    return loc && loc->CurrentLanguage() == Language::Japanese && bookTitle && bookTitle->GetText().empty();
}

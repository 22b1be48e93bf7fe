#pragma once
// Book: the controller of one book card: icon, title, subtitle, description
// and a divider under the texts. It shows the book's texts in the current
// language from the book text store, uses the Japanese fonts for every label
// in Japanese (the bold one for the title), and remembers the record it shows so that choosing the card
// can hand that record to the QR reader screen.

#include "catalogue/BookItem.h"
#include "engine/core/Component.h"
#include "engine/render/DrawList.h"

namespace engine {
class Image;
class Node;
class Text;
} // namespace engine

class Book : public engine::Component {
  public:
    // Set on the card template.
    engine::Ref<engine::Image> bookIcon;
    engine::Ref<engine::Text> bookTitle;
    engine::Ref<engine::Text> bookSubitle;
    engine::Ref<engine::Text> bookDescription;
    engine::Ref<engine::Image> dividerLineImage;
    // Shown in place of the icon while the book has none (optional).
    engine::Ref<engine::Node> iconPlaceholder;
    engine::eFont boldFont = engine::eFont::Bold;
    engine::eFont regularFont = engine::eFont::Regular;
    engine::eFont japaneseFont = engine::eFont::Japanese;
    engine::eFont japaneseBoldFont = engine::eFont::JapaneseBold; // the title in Japanese

    // Fills the card; may be called again, each call overwriting texts,
    // fonts and icon. The divider, once off, stays off.
    void SetupBook(BookItemPtr bookItem);

    const BookItemPtr& BookInfo() const { return bookInfo; }
    // The language is Japanese and the title label is empty.
    bool NoJapaneseText() const;

  protected:
    BookItemPtr bookInfo;

  private:
    void SetupFonts(bool isJapanese);
};

#pragma once
// Book: the controller of one book card (icon, title, subtitle,
// description, divider). It remembers the record it shows, so that choosing
// the card can hand that record to the QR reader screen.

#include "catalogue/BookItem.h"
#include "engine/core/Component.h"

class Book : public engine::Component {
  public:
    const BookItemPtr& BookInfo() const { return bookInfo; }

  protected:
    BookItemPtr bookInfo;
};

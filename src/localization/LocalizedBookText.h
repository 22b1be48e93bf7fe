#pragma once
// LocalizedBookText: a label on a book card that shows one tag of the
// card's book ("book_title", ...) from the book text store, taken once
// before its first frame.

#include "engine/core/Component.h"

#include <string>

class Book;

class LocalizedBookText : public engine::Component {
  public:
    std::string key;
    engine::Ref<Book> book;

  private:
    void OnStart() override;
};

#include "catalogue/BookItem.h"

bool MapFromJson(const engine::Json& v, LocalizedData& out) {
    if (!v.is_object())
        return false;
    return engine::ReadText(v, "ru", out.ru) && engine::ReadText(v, "uz", out.uz) &&
           engine::ReadText(v, "en", out.en) && engine::ReadText(v, "jp", out.jp);
}

bool MapFromJson(const engine::Json& v, BookItem& out) {
    if (!v.is_object())
        return false;
    return engine::ReadRecord(v, "name", out.name) && engine::ReadRecord(v, "subname", out.subname) &&
           engine::ReadRecord(v, "description", out.description) && engine::ReadRecord(v, "logo", out.logo) &&
           engine::ReadTextArray(v, "video_ru", out.video_ru);
}

std::optional<BooksData> ReadBooksData(std::string_view text) {
    auto j = engine::ParseJson(text);
    if (!j || !j->is_array())
        return std::nullopt;
    BooksData data;
    data.books.reserve(j->size());
    for (const engine::Json& el : *j) {
        auto book = std::make_shared<BookItem>();
        if (!MapFromJson(el, *book))
            return std::nullopt;
        data.books.push_back(std::move(book));
    }
    return data;
}

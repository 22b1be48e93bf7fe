#include "catalogue/BookItem.h"

namespace {

// "a number", "an object", ... for the reasons below.
std::string Described(const engine::Json& v) {
    switch (v.type()) {
    case engine::Json::value_t::object:
        return "an object";
    case engine::Json::value_t::array:
        return "an array";
    case engine::Json::value_t::string:
        return "a text";
    case engine::Json::value_t::boolean:
        return "a boolean";
    case engine::Json::value_t::null:
        return "null";
    default:
        return "a number";
    }
}

// Reads member `key` of a book as four texts; the reason it cannot, or "".
std::string ReadLocalized(const engine::Json& book, const char* key, LocalizedData& out) {
    out = {};
    auto it = book.find(key);
    if (it == book.end() || it->is_null())
        return {};
    if (!it->is_object())
        return "\"" + std::string(key) + "\" is " + Described(*it) + ", not an object of texts";
    const std::pair<const char*, std::string*> fields[] = {{"ru", &out.ru}, {"uz", &out.uz}, {"en", &out.en}, {"jp", &out.jp}};
    for (const auto& [name, field] : fields) {
        auto f = it->find(name);
        if (f == it->end() || f->is_null())
            continue;
        if (!f->is_string())
            return "\"" + std::string(key) + "\".\"" + name + "\" is " + Described(*f) + ", not a text";
        *field = f->get<std::string>();
    }
    return {};
}

std::string ReadVideos(const engine::Json& book, std::vector<std::string>& out) {
    out.clear();
    auto it = book.find("video_ru");
    if (it == book.end() || it->is_null())
        return {};
    if (!it->is_array())
        return std::string("\"video_ru\" is ") + Described(*it) + ", not an array of texts";
    out.reserve(it->size());
    for (std::size_t i = 0; i < it->size(); ++i) {
        const engine::Json& el = (*it)[i];
        if (!el.is_string())
            return "\"video_ru\"[" + std::to_string(i) + "] is " + Described(el) + ", not a text";
        out.push_back(el.get<std::string>());
    }
    return {};
}

// The reason a book object cannot be read, or "".
std::string ReadBook(const engine::Json& v, BookItem& out) {
    if (!v.is_object())
        return std::string("it is ") + Described(v) + ", not an object";
    for (auto [key, field] : {std::pair{"name", &out.name}, std::pair{"subname", &out.subname},
                              std::pair{"description", &out.description}, std::pair{"logo", &out.logo}})
        if (std::string why = ReadLocalized(v, key, *field); !why.empty())
            return why;
    return ReadVideos(v, out.video_ru);
}

} // namespace

bool MapFromJson(const engine::Json& v, LocalizedData& out) {
    if (!v.is_object())
        return false;
    return engine::ReadText(v, "ru", out.ru) && engine::ReadText(v, "uz", out.uz) &&
           engine::ReadText(v, "en", out.en) && engine::ReadText(v, "jp", out.jp);
}

bool MapFromJson(const engine::Json& v, BookItem& out) {
    return ReadBook(v, out).empty();
}

CatalogueReading ReadCatalogue(std::string_view text) {
    CatalogueReading reading;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        reading.error = "it is empty";
        return reading;
    }
    auto j = engine::ParseJson(text);
    if (!j) {
        reading.error = "it is not well-formed JSON";
        return reading;
    }
    if (!j->is_array()) {
        reading.error = "it is " + Described(*j) + ", not an array of books";
        return reading;
    }
    BooksData data;
    data.books.reserve(j->size());
    for (std::size_t i = 0; i < j->size(); ++i) {
        auto book = std::make_shared<BookItem>();
        if (std::string why = ReadBook((*j)[i], *book); !why.empty()) {
            reading.skipped.push_back("Skipped the catalogue's book at index " + std::to_string(i) + ": " + why);
            continue;
        }
        data.books.push_back(std::move(book));
    }
    if (data.books.empty() && !j->empty()) {
        reading.error = "none of its " + std::to_string(j->size()) + " books could be read";
        return reading;
    }
    reading.data = std::move(data);
    return reading;
}

std::optional<BooksData> ReadBooksData(std::string_view text) {
    return ReadCatalogue(text).data;
}

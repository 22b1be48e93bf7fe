#include "catalogue/BookItem.h"

#include <simdjson.h>

#include <mutex>
#include <optional>

namespace {

namespace dom = simdjson::dom;

// "a number", "an object", ... for the reasons below.
std::string Described(dom::element v) {
    switch (v.type()) {
    case dom::element_type::OBJECT:
        return "an object";
    case dom::element_type::ARRAY:
        return "an array";
    case dom::element_type::STRING:
        return "a text";
    case dom::element_type::BOOL:
        return "a boolean";
    case dom::element_type::NULL_VALUE:
        return "null";
    default:
        return "a number";
    }
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// A member read by name: the last one when a name repeats, as a JSON object
// with unique names would hold it.
struct Members {
    static constexpr int kCount = 5;
    static constexpr std::string_view kNames[kCount] = {"name", "subname", "description", "logo", "video_ru"};
    dom::element value[kCount];
    bool present[kCount] = {};
};

std::string ReadLocalized(std::string_view key, dom::element v, LocalizedData& out) {
    out = {};
    if (v.is_null())
        return {};
    dom::object obj;
    if (v.get_object().get(obj))
        return "\"" + std::string(key) + "\" is " + Described(v) + ", not an object of texts";
    std::string* fields[] = {&out.ru, &out.uz, &out.en, &out.jp};
    static constexpr std::string_view kLanguages[] = {"ru", "uz", "en", "jp"};
    dom::element last[4];
    bool present[4] = {};
    for (dom::key_value_pair field : obj)
        for (int i = 0; i < 4; ++i)
            if (field.key == kLanguages[i]) {
                last[i] = field.value;
                present[i] = true;
            }
    for (int i = 0; i < 4; ++i) {
        if (!present[i] || last[i].is_null())
            continue;
        std::string_view text;
        if (last[i].get_string().get(text))
            return "\"" + std::string(key) + "\".\"" + std::string(kLanguages[i]) + "\" is " +
                   Described(last[i]) + ", not a text";
        fields[i]->assign(text);
    }
    return {};
}

std::string ReadVideos(dom::element v, std::vector<std::string>& out) {
    out.clear();
    if (v.is_null())
        return {};
    dom::array arr;
    if (v.get_array().get(arr))
        return std::string("\"video_ru\" is ") + Described(v) + ", not an array of texts";
    out.reserve(arr.size());
    std::size_t i = 0;
    for (dom::element el : arr) {
        std::string_view text;
        if (el.get_string().get(text))
            return "\"video_ru\"[" + std::to_string(i) + "] is " + Described(el) + ", not a text";
        out.emplace_back(text);
        ++i;
    }
    return {};
}

// The reason a book object cannot be read, or "".
std::string ReadBook(dom::element v, BookItem& out) {
    dom::object obj;
    if (v.get_object().get(obj))
        return std::string("it is ") + Described(v) + ", not an object";
    Members m;
    for (dom::key_value_pair field : obj)
        for (int i = 0; i < Members::kCount; ++i)
            if (field.key == Members::kNames[i]) {
                m.value[i] = field.value;
                m.present[i] = true;
            }
    LocalizedData* texts[] = {&out.name, &out.subname, &out.description, &out.logo};
    for (int i = 0; i < 4; ++i) {
        *texts[i] = {};
        if (m.present[i])
            if (std::string why = ReadLocalized(Members::kNames[i], m.value[i], *texts[i]); !why.empty())
                return why;
    }
    out.video_ru.clear();
    if (m.present[4])
        if (std::string why = ReadVideos(m.value[4], out.video_ru); !why.empty())
            return why;
    // Nothing to show and nothing to play: no book ("{}" among books).
    const LocalizedData& n = out.name;
    if (IsBlank(n.ru) && IsBlank(n.uz) && IsBlank(n.en) && IsBlank(n.jp) && out.video_ru.empty())
        return "it has no title in any language and no videos";
    return {};
}

// The file name an address ends in.
std::string_view LastSegment(std::string_view url) {
    const std::size_t slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

// Leaves out the names the app keeps for itself, with a line naming the book.
void RefuseAppNames(BookItem& book, std::vector<std::string>& lines) {
    auto line = [&](std::string_view what, std::string_view name) {
        lines.push_back("The catalogue's book \"" + book.BookID() + "\" names the " + std::string(what) +
                        " \"" + std::string(name) +
                        "\", a name the app keeps for its own files: it is left out");
    };
    std::erase_if(book.video_ru, [&](const std::string& video) {
        if (!IsNameKeptByApp(video))
            return false;
        line("video", video);
        return true;
    });
    for (std::string* logo : {&book.logo.ru, &book.logo.jp})
        if (!logo->empty() && IsNameKeptByApp(LastSegment(*logo))) {
            line("icon", *logo);
            logo->clear();
        }
}

CatalogueReading ReadParsed(simdjson::simdjson_result<dom::element> parsed) {
    CatalogueReading reading;
    dom::element root;
    if (const auto error = parsed.get(root)) {
        switch (error) {
        case simdjson::EMPTY:
            reading.error = "it is empty";
            break;
        case simdjson::UTF8_ERROR:
            reading.error = "it is not valid UTF-8";
            break;
        case simdjson::DEPTH_ERROR:
            reading.error = "it nests deeper than " + std::to_string(kMaxCatalogueDepth) + " levels";
            break;
        default:
            reading.error =
                std::string("it is not well-formed JSON (") + simdjson::error_message(error) + ")";
            break;
        }
        return reading;
    }
    dom::array books;
    if (root.get_array().get(books)) {
        reading.error = "it is " + Described(root) + ", not an array of books";
        return reading;
    }
    BooksData data;
    data.books.reserve(books.size());
    std::size_t index = 0;
    for (dom::element el : books) {
        auto book = std::make_shared<BookItem>();
        if (std::string why = ReadBook(el, *book); !why.empty())
            reading.skipped.push_back("Skipped the catalogue's book at index " + std::to_string(index) +
                                      ": " + why);
        else {
            RefuseAppNames(*book, reading.skipped);
            data.books.push_back(std::move(book));
        }
        ++index;
    }
    if (data.books.empty() && index > 0) {
        reading.error = "none of its " + std::to_string(index) + " books could be read";
        return reading;
    }
    reading.data = std::move(data);
    return reading;
}

// Reads `text`; `padded` says it has simdjson's padding after it already
// (a file loaded as a padded_string), otherwise the parser copies it.
CatalogueReading ReadText(std::string_view text, bool padded) {
    if (IsBlank(text)) {
        CatalogueReading reading;
        reading.error = "it is empty";
        return reading;
    }
    // One parser serves every read, so that its buffers are made (and their
    // pages touched) once rather than per read; a read while another holds
    // it uses a parser of its own. The kept one is never destroyed, so that
    // a read on a worker at exit finds it whole.
    static std::mutex keptLock;
    static dom::parser& kept = *new dom::parser;
    std::unique_lock hold(keptLock, std::try_to_lock);
    std::optional<dom::parser> own;
    dom::parser& parser = hold.owns_lock() ? kept : own.emplace();
    if (parser.capacity() < text.size() || parser.max_depth() != kMaxCatalogueDepth)
        if (const auto error = parser.allocate(text.size(), kMaxCatalogueDepth))
            return ReadParsed(error);
    return ReadParsed(parser.parse(text.data(), text.size(), !padded));
}

} // namespace

bool IsNameKeptByApp(std::string_view name) {
    static constexpr std::string_view kOwnFiles[] = {"booksData.json", "booksDataDummy.json", "settings.json",
                                                     ".validators.json", ".bookcompanion.lock"};
    for (std::string_view own : kOwnFiles)
        if (name == own)
            return true;
    if (name.size() < 2 || name.front() != '.')
        return false;
    if (name.ends_with(".part") || name.ends_with(".part.json"))
        return true;
    constexpr std::string_view mark = ".tmp-";
    return name.size() >= 2 + mark.size() + 6 &&
           name.substr(name.size() - 6 - mark.size(), mark.size()) == mark;
}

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

CatalogueReading ReadCatalogue(std::string_view text) {
    return ReadText(text, false);
}

CatalogueReading ReadCatalogueFile(const std::string& path) {
    simdjson::padded_string text;
    if (simdjson::padded_string::load(path).get(text)) {
        CatalogueReading reading;
        reading.readable = false;
        reading.error = "it cannot be read";
        return reading;
    }
    return ReadText(text, true);
}

std::optional<BooksData> ReadBooksData(std::string_view text) {
    return ReadCatalogue(text).data;
}

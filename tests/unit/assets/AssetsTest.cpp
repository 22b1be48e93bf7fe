// Integrity of the text assets that ship with the app: the four UI text tables, the three key-value text
// tables and the preloaded book records. A bad edit to any of them (broken JSON, a key lost in one
// language, a duplicated entry, a stray apostrophe in Uzbek) fails here instead of showing
// "Localized Text Not Found!" or an empty label on a phone.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// The folder is compiled in by the build, so the tests do not depend on the working directory.
const std::filesystem::path kAssets{BC_ASSETS_DIR};

// Opened in binary so that line ends and a byte order mark arrive unchanged for the checks below.
// An empty file gives an empty string; only a file that can't be opened gives nullopt.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool StartsWithBom(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF");
}

// nlohmann/json refuses to serialise a string that is not valid UTF-8.
bool IsValidUtf8(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// The cast to unsigned char matters: the texts are UTF-8, and passing a negative char to tolower
// is undefined.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Takes any map with string keys. The sorted set it returns is what Difference() needs.
template <typename Map> std::set<std::string> KeysOf(const Map& map) {
    std::set<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.insert(key);
    }
    return keys;
}

std::string Describe(const std::set<std::string>& keys) {
    std::string out;
    for (const auto& key : keys) {
        out += (out.empty() ? "" : ", ") + key;
    }
    return out.empty() ? "(none)" : out;
}

// Keys in one set and not in the other, both ways, for a readable failure.
std::string Difference(const std::set<std::string>& a, const std::set<std::string>& b) {
    // set_difference needs both ranges sorted, which std::set guarantees. For {a, b} and {b, c}
    // the result names a as only in the first and c as only in the second.
    std::set<std::string> onlyA, onlyB;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(onlyA, onlyA.end()));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::inserter(onlyB, onlyB.end()));
    return "only in the first: " + Describe(onlyA) + "; only in the second: " + Describe(onlyB);
}

// Uzbek Latin writes oʻ and gʻ with U+02BB and the glottal stop with U+02BC. Anything else that looks
// like an apostrophe is a typing slip that renders inconsistently next to the correct letters.
void ExpectUzbekApostrophes(const std::string& where, const std::string& text) {
    const std::string turnedComma = "\xCA\xBB"; // U+02BB
    const std::vector<std::pair<std::string, std::string>> lookalikes = {
        {"'", "ASCII apostrophe"},    {"`", "backtick"},
        {"\xE2\x80\x98", "U+2018"},   {"\xE2\x80\x99", "U+2019"},
        {"\xC2\xB4", "acute accent"},
    };
    for (const auto& [mark, name] : lookalikes) {
        EXPECT_EQ(text.find(mark), std::string::npos) << where << ": " << name << " in \"" << text << "\"";
    }
    // Looks at the single byte before each mark. At the start of the text there is none, and the
    // zero used instead fails the check; the last byte of a non-ASCII letter fails it too. U+02BC
    // is not tested, so it may stand anywhere.
    for (auto at = text.find(turnedComma); at != std::string::npos; at = text.find(turnedComma, at + 1)) {
        const char before = at == 0 ? '\0' : text[at - 1];
        EXPECT_TRUE(before == 'o' || before == 'O' || before == 'g' || before == 'G')
            << where << ": U+02BB after something other than o or g in \"" << text << "\"";
    }
}

// ---------------------------------------------------------------------------------------------------
// UI text tables

const std::vector<std::string> kUiLanguages = {"ru", "uz", "en", "jp"};

// The list keeps repeated keys while the map keeps the first of them, so a difference in size
// means a duplicate.
struct UiTable {
    std::string name;
    std::vector<std::pair<std::string, std::string>> items; // in file order
    std::map<std::string, std::string> byKey;
};

// Loads one table and records every structural fault as a test failure.
UiTable LoadUiTable(const std::string& lang) {
    UiTable table;
    table.name = "Text/localizationText_" + lang + ".json";
    const auto text = ReadWholeFile(kAssets / table.name);
    if (!text) {
        // The table goes back with its name but no entries, so callers can carry on and their own
        // checks fail as well, under the right file name.
        ADD_FAILURE() << table.name << " is missing";
        return table;
    }
    // The JSON parser skips a byte order mark, so parsing alone would not show it.
    EXPECT_FALSE(StartsWithBom(*text)) << table.name << " starts with a byte order mark";
    json root;
    try {
        root = json::parse(*text);
    } catch (const json::exception& e) {
        ADD_FAILURE() << table.name << " is not well-formed JSON: " << e.what();
        return table;
    }
    // The order of the tests matters: on a root that is not an object, indexing by name throws,
    // and on an object without "items" it would add a null entry.
    if (!root.is_object() || !root.contains("items") || !root["items"].is_array()) {
        ADD_FAILURE() << table.name << " is not an object with an \"items\" array";
        return table;
    }
    for (std::size_t i = 0; i < root["items"].size(); ++i) {
        const json& item = root["items"][i];
        const bool wellFormed = item.is_object() && item.contains("key") && item["key"].is_string() &&
                                item.contains("value") && item["value"].is_string();
        if (!wellFormed) {
            ADD_FAILURE() << table.name << ": item " << i << " is not an object with string key and value";
            // Goes on after a bad item, so one run reports every fault in the table. Items are
            // counted from 0 in these messages.
            continue;
        }
        const auto key = item["key"].get<std::string>();
        const auto value = item["value"].get<std::string>();
        EXPECT_FALSE(key.empty()) << table.name << ": item " << i << " has an empty key";
        EXPECT_FALSE(value.empty()) << table.name << ": \"" << key << "\" has an empty text";
        // emplace does not overwrite. With "ok" twice, the map keeps the first text and holds one
        // entry, while the list gets both.
        EXPECT_TRUE(table.byKey.emplace(key, value).second)
            << table.name << ": key \"" << key << "\" repeats";
        table.items.emplace_back(key, value);
    }
    return table;
}

std::vector<UiTable> LoadAllUiTables() {
    std::vector<UiTable> tables;
    for (const auto& lang : kUiLanguages) {
        tables.push_back(LoadUiTable(lang));
    }
    return tables;
}

TEST(UiTextFiles, ParseIntoItemsWithUniqueKeys) {
    for (const auto& table : LoadAllUiTables()) {
        EXPECT_FALSE(table.items.empty()) << table.name << " has no items";
        EXPECT_EQ(table.items.size(), table.byKey.size()) << table.name;
    }
}

TEST(UiTextFiles, AllLanguagesHaveTheSameKeys) {
    const auto tables = LoadAllUiTables();
    // The first table, Russian, is the reference. It is also compared with itself, which always
    // holds; a key missing from the reference alone shows up as a failure of the other three.
    const auto reference = KeysOf(tables.front().byKey);
    for (const auto& table : tables) {
        EXPECT_EQ(KeysOf(table.byKey), reference) << tables.front().name << " vs " << table.name << ": "
                                                  << Difference(reference, KeysOf(table.byKey));
    }
}

TEST(UiTextFiles, ContainEveryKeyTheAppLooksUp) {
    // Checked in one direction only: a table may hold further keys. A new lookup in the app needs
    // its key added here and in all four tables.
    const std::vector<std::string> required = {
        // dialogs and video rows
        "error", "error_text", "ok", "no_internet_access_text", "no_server_connection_text",
        "qr_code_not_valid_text", "stop_download_text", "stop_download_message_text",
        "download_books_permission_title_text", "download_books_permission_message_text",
        "download_videos_permission_title_text", "download_videos_permission_message_text", "cancel_btn_text",
        "confirm_btn_text", "retry_text", "video_text", "download_text",
        // language screen
        "select_language_text", "start_btn_text", "app_title_text", "app_tagline_text",
        "language_chosen_text", "language_ru", "language_uz", "language_en", "language_jp",
        // book list
        "book_list_title_text", "pull_down_to_load_more_text", "loading_text", "stop_btn_text",
        // QR reader screen
        "qr_reader_title_text", "qr_hint_text", "swipe_up_hint_text", "download_all_text", "play_text",
        "close_text", "back_text", "camera_denied_text", "no_camera_text", "video_would_play_text",
        "swipe_down_hint_text", "other_book_title_text", "qr_code_other_book_text", "open_book_text",
        // the book list, the progress panel and the first screen
        "up_to_date_text", "downloading_text", "version_text"};
    for (const auto& table : LoadAllUiTables()) {
        for (const auto& key : required) {
            EXPECT_TRUE(table.byKey.contains(key)) << table.name << " lacks \"" << key << "\"";
        }
    }
}

// The dropdown shows every language under its own name, whichever table is loaded.
TEST(UiTextFiles, LanguageOptionsUseEachLanguagesOwnName) {
    const std::map<std::string, std::string> ownNames = {{"language_ru", "Русский"},
                                                         {"language_uz", "Oʻzbekcha"},
                                                         {"language_en", "English"},
                                                         {"language_jp", "日本語"}};
    for (const auto& table : LoadAllUiTables()) {
        for (const auto& [key, name] : ownNames) {
            const auto found = table.byKey.find(key);
            // An assertion that ends the test, because the iterator is dereferenced on the next
            // line.
            ASSERT_NE(found, table.byKey.end()) << table.name << " lacks \"" << key << "\"";
            EXPECT_EQ(found->second, name) << table.name << ": \"" << key << "\"";
        }
    }
}

// Some texts are followed on screen by more text: a size such as "15MB", a video name, " 3" or
// " while saving file: ...". Lead-ins must end in a separator, since the size and the name are appended
// without one; everything else must not carry edge whitespace, or the joined text gets doubled spaces.
TEST(UiTextFiles, WhitespaceAtTheEdgesOnlyWhereTextIsAppended) {
    // These messages get a size or a name joined directly to their end. A new text used in that
    // way belongs in this set, otherwise its final space is reported as a fault.
    const std::set<std::string> leadIns = {"download_books_permission_message_text",
                                           "download_videos_permission_message_text", "video_would_play_text",
                                           "qr_code_other_book_text"};
    const auto endsWithSeparator = [](const std::string& text) {
        // Japanese text may end in a full-width space or a full-width colon instead of an ASCII
        // space. Each is three bytes in UTF-8, hence the comparison with whole strings.
        return text.ends_with(" ") || text.ends_with("\xE3\x80\x80") /* U+3000 */ ||
               text.ends_with("\xEF\xBC\x9A") /* U+FF1A */;
    };
    // Comparing single bytes works on UTF-8, since no byte of a multi-byte character has an ASCII
    // value.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (const auto& table : LoadAllUiTables()) {
        for (const auto& [key, value] : table.items) {
            // front() and back() must not be called on an empty string, and LoadUiTable() has
            // already reported the empty text.
            if (value.empty()) {
                continue;
            }
            EXPECT_FALSE(isSpace(value.front()))
                << table.name << ": \"" << key << "\" starts with whitespace";
            EXPECT_EQ(value.find_first_of("\n\r\t"), std::string::npos)
                << table.name << ": \"" << key << "\" holds a line break or tab";
            if (leadIns.contains(key)) {
                EXPECT_TRUE(endsWithSeparator(value))
                    << table.name << ": \"" << key << "\" is followed by appended text and needs a separator";
            } else {
                EXPECT_FALSE(isSpace(value.back()))
                    << table.name << ": \"" << key << "\" ends with whitespace";
            }
        }
    }
}

TEST(UiTextFiles, UzbekUsesTheModifierLetters) {
    const auto table = LoadUiTable("uz");
    for (const auto& [key, value] : table.items) {
        // These two entries hold the names of other languages, in their own scripts, so the Uzbek
        // spelling rule does not apply to them.
        if (key != "language_ru" && key != "language_jp") {
            ExpectUzbekApostrophes(table.name + " \"" + key + "\"", value);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Key-value text tables

const std::vector<std::string> kTextTables = {"text_en.txt", "text_ru.txt", "text_uz.txt"};

// Splits as the table reader does: LF, CR or CRLF end a line; a last line without a break still counts,
// and a break at the very end does not start another line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            // Pushed even when empty, so "a\n\nb" gives three lines and LoadTextTable() reports
            // the blank one.
            lines.push_back(current);
            current.clear();
            // CRLF is taken as one break. Without the skip, the LF would end a second, empty line
            // after each entry.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            current += text[i];
        }
    }
    // Only a last line without a break leaves something here, so "a\n" and "a" both give one line.
    if (!current.empty()) {
        lines.push_back(current);
    }
    return lines;
}

// Keys are stored in lower case, since they are compared without regard to case.
struct TextTable {
    std::string name;
    std::map<std::string, std::string> byLowerKey;
};

TextTable LoadTextTable(const std::string& name) {
    TextTable table{name, {}};
    const auto text = ReadWholeFile(kAssets / name);
    if (!text) {
        ADD_FAILURE() << name << " is missing";
        return table;
    }
    EXPECT_FALSE(StartsWithBom(*text)) << name << " starts with a byte order mark, which joins the first key";
    // The JSON parser rejects invalid UTF-8 by itself; these plain text files need the check
    // spelled out.
    EXPECT_TRUE(IsValidUtf8(*text)) << name << " is not valid UTF-8";
    const auto lines = SplitLines(*text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const auto equals = line.find('=');
        // The first equals sign splits the line, so "a=b=c" has the key "a" and the text "b=c". A
        // sign at position 0 would mean an empty key and is refused like a missing one.
        if (equals == std::string::npos || equals == 0) {
            ADD_FAILURE() << name << " line " << i + 1 << " is not of the form key=value: \"" << line << "\"";
            continue;
        }
        const auto key = line.substr(0, equals);
        const auto value = line.substr(equals + 1);
        EXPECT_EQ(key.find(' '), std::string::npos)
            << name << " line " << i + 1 << ": space in key \"" << key << "\"";
        EXPECT_FALSE(value.empty()) << name << " line " << i + 1 << ": empty text for \"" << key << "\"";
        // "Ok" and "OK" both become "ok", so the second is reported as a repeat and the first text
        // stays.
        EXPECT_TRUE(table.byLowerKey.emplace(Lower(key), value).second)
            << name << " line " << i + 1 << ": key \"" << key << "\" repeats (keys ignore case)";
    }
    EXPECT_FALSE(table.byLowerKey.empty()) << name << " has no entries";
    return table;
}

TEST(TextTableFiles, EveryLineIsAnEntryWithAUniqueKey) {
    for (const auto& name : kTextTables) {
        // The result is dropped on purpose: the loader records each fault as a failure of the
        // running test.
        LoadTextTable(name);
    }
}

TEST(TextTableFiles, AllLanguagesHaveTheSameKeys) {
    const auto reference = LoadTextTable(kTextTables.front());
    for (const auto& name : kTextTables) {
        const auto table = LoadTextTable(name);
        // Compares the lower-case keys, so tables that differ only in the case of a key still
        // match.
        EXPECT_EQ(KeysOf(table.byLowerKey), KeysOf(reference.byLowerKey))
            << reference.name << " vs " << name << ": "
            << Difference(KeysOf(reference.byLowerKey), KeysOf(table.byLowerKey));
    }
}

TEST(TextTableFiles, UzbekUsesTheModifierLetters) {
    const auto table = LoadTextTable("text_uz.txt");
    for (const auto& [key, value] : table.byLowerKey) {
        ExpectUzbekApostrophes("text_uz.txt \"" + key + "\"", value);
    }
}

// ---------------------------------------------------------------------------------------------------
// Book records

const std::vector<std::string> kBookLanguages = {"ru", "uz", "en", "jp"};

// A four-language text object; returns its texts, or records why it is not one.
std::optional<std::map<std::string, std::string>> LocalizedTexts(const json& book, const std::string& field,
                                                                 const std::string& where) {
    // contains() has to come first: the record is const, and reading a missing member of a const
    // object by name is undefined.
    if (!book.contains(field) || !book[field].is_object()) {
        ADD_FAILURE() << where << ": \"" << field << "\" is not an object";
        return std::nullopt;
    }
    std::map<std::string, std::string> texts;
    for (const auto& lang : kBookLanguages) {
        // A missing language gives null, so it fails the same string test as an entry of the wrong
        // type. An empty string passes: whether a text may be empty is left to the caller.
        const json& entry = book[field].value(lang, json());
        if (!entry.is_string()) {
            ADD_FAILURE() << where << ": \"" << field << "." << lang << "\" is not a string";
            return std::nullopt;
        }
        texts[lang] = entry.get<std::string>();
    }
    return texts;
}

// Refuses a name that could lead out of its folder or into another one: "fox.mp4" passes, while
// "a/fox.mp4" and ".." do not.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

TEST(PreloadedBooks, AreCompleteCatalogueRecords) {
    const std::string name = "preloaded-books.json";
    const std::string iconBase = "http://127.0.0.1:4000/public/files/";
    const auto text = ReadWholeFile(kAssets / name);
    ASSERT_TRUE(text) << name << " is missing";
    // With exceptions turned off, broken JSON gives a discarded value, which the next line turns
    // into a readable failure.
    const json books = json::parse(*text, nullptr, false);
    ASSERT_FALSE(books.is_discarded()) << name << " is not well-formed JSON";
    ASSERT_TRUE(books.is_array()) << name << " must be an array of books, like the catalogue";
    EXPECT_FALSE(books.empty());

    std::set<std::string> bookIds;
    for (std::size_t i = 0; i < books.size(); ++i) {
        const json& book = books[i];
        const std::string where = name + " book " + std::to_string(i);
        ASSERT_TRUE(book.is_object()) << where;
        for (const std::string field : {"name", "subname", "description", "logo"}) {
            const auto texts = LocalizedTexts(book, field, where);
            if (!texts) {
                // LocalizedTexts() has already recorded the fault, so the loop moves on to the
                // book's other fields.
                continue;
            }
            // Preloaded books ship in every language, Japanese included.
            for (const auto& [lang, value] : *texts) {
                EXPECT_FALSE(value.empty()) << where << ": \"" << field << "." << lang << "\" is empty";
            }
            if (field == "name") {
                // The English title identifies a book, so two records may not share one.
                EXPECT_TRUE(bookIds.insert(texts->at("en")).second)
                    << where << ": the English title \"" << texts->at("en") << "\" names another book too";
            }
            if (field == "logo") {
                for (const auto& [lang, url] : *texts) {
                    // starts_with() guards the substr() after it, which throws if the URL is
                    // shorter than the base. The dot is searched only behind the base, which has
                    // dots of its own; the base plus "fox" would therefore fail, and the base plus
                    // "fox.png" pass.
                    EXPECT_TRUE(url.starts_with(iconBase) && IsPlainFileName(url.substr(iconBase.size())) &&
                                url.find('.', iconBase.size()) != std::string::npos)
                        << where << ": icon URL \"" << url << "\" is not the content base plus a file name";
                }
            }
            // The logo field is left out because it holds URLs, not Uzbek text.
            if (field == "name" || field == "subname" || field == "description") {
                ExpectUzbekApostrophes(where + " " + field + ".uz", texts->at("uz"));
            }
        }
        ASSERT_TRUE(book.contains("video_ru") && book["video_ru"].is_array())
            << where << ": no video_ru array";
        // A new set for each book: a video may not repeat within one book, but two books may name
        // the same one.
        std::set<std::string> videos;
        for (const json& video : book["video_ru"]) {
            ASSERT_TRUE(video.is_string()) << where << ": a video name is not a string";
            const auto videoName = video.get<std::string>();
            EXPECT_TRUE(IsPlainFileName(videoName)) << where << ": video \"" << videoName << "\"";
            EXPECT_TRUE(videos.insert(videoName).second)
                << where << ": video \"" << videoName << "\" repeats";
        }
    }
}

// The sample catalogue's books (the catalogue the build writes from content/sample/manifest.json)
// carry every text in every language. A book without a Japanese edition
// has no Japanese title, and then no Japanese subtitle or description either.
TEST(SampleCatalogue, GivesEveryTextInEveryLanguage) {
    const std::string name = "booksData.json";
    const auto text = ReadWholeFile(std::filesystem::path(BC_GENERATED_CONTENT_DIR) / "files" / name);
    ASSERT_TRUE(text) << name << " is missing";
    const json books = json::parse(*text, nullptr, false);
    ASSERT_FALSE(books.is_discarded()) << name << " is not well-formed JSON";
    ASSERT_TRUE(books.is_array()) << name << " must be an array of books";
    EXPECT_GE(books.size(), 5u);
    std::set<std::string> bookIds;
    for (const json& book : books) {
        const std::string bookId = book["name"].value("en", "");
        const std::string where = name + " \"" + bookId + "\"";
        // The English title is the book's key in the text store and in
        // AppManager.CurrentBook: it must be there and name one book only.
        EXPECT_FALSE(bookId.empty()) << name << ": a book has no English title";
        EXPECT_TRUE(bookIds.insert(bookId).second) << where << ": the English title names another book too";
        std::map<std::string, std::map<std::string, std::string>> fields;
        for (const std::string field : {"name", "subname", "description"}) {
            if (const auto texts = LocalizedTexts(book, field, where)) {
                fields[field] = *texts;
            }
        }
        // A field is missing here only if its failure has been recorded. The language check below
        // needs the name's texts: looking up an absent field in the map would quietly add an empty
        // one and make the book look non-Japanese.
        if (fields.size() != 3) {
            continue;
        }
        const bool japanese = !fields["name"]["jp"].empty();
        for (const auto& [field, texts] : fields) {
            for (const auto& [lang, value] : texts) {
                if (lang == "jp") {
                    // With an empty Japanese title, a Japanese subtitle or description that holds
                    // text fails; with a title present, an empty one fails.
                    EXPECT_EQ(value.empty(), !japanese)
                        << where << ": \"" << field
                        << ".jp\" must be empty exactly when the book has no Japanese title";
                } else {
                    EXPECT_FALSE(value.empty()) << where << ": \"" << field << "." << lang << "\" is empty";
                }
            }
            ExpectUzbekApostrophes(where + " " + field + ".uz", texts.at("uz"));
        }
    }
}

} // namespace

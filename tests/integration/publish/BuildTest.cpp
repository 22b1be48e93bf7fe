// build: a manifest becomes a content folder that check finds clean, with
// the catalogue the app reads (addresses under the base URL, the members in
// the app's order); --mux makes videos whose audio tracks come in the app's
// order (ru, uz, en, jp) with their language tags; a manifest that cannot be
// built says where, and writes nothing.

#include "PublishFixture.h"

#include "ContentBuilder.h"
#include "ContentCheck.h"
#include "Manifest.h"
#include "MediaProbe.h"

#include "catalogue/BookItem.h"

namespace publishtest {
namespace {

using Json = nlohmann::json;
using publish::ContentBuilder;
using publish::ContentCheck;

// Expected icon addresses are made by plain joining, as in kBase + "moon.jpg", so the closing
// slash is needed.
const std::string kBase = "https://cdn.example/public/files/";

// Without Japanese the "jp" member is still present but holds an empty text. Texts("Leaves",
// false) gives "Leaves kitobi" for uz and "" for jp. The tree book made this way is expected to
// answer false to IsJapanese().
Json Texts(const std::string& title, bool japanese) {
    return {{"ru", "Книга " + title},
            {"uz", title + " kitobi"},
            {"en", title},
            {"jp", japanese ? "本 " + title : ""}};
}

class BuildTest : public ::testing::Test {
  protected:
    // The order of these members matters: they are initialised as declared, work is taken from
    // temp, and out is taken from work.
    engine::TempFolder temp{"bc-build"};
    fs::path work = temp.Path();
    fs::path out = work / "out";
    Json manifest;

    // The sources lie in three places: icons, masters and the folder of the manifest itself. The
    // out folder is not created here, so the builder has to make it. gst_init may be called
    // repeatedly, so running it for each test does no harm.
    void SetUp() override {
        gst_init(nullptr, nullptr);
        fs::create_directories(work / "icons");
        fs::create_directories(work / "masters");
        WriteBytes(work / "icons" / "moon.jpg", Icon(40, 40));
        WriteBytes(work / "icons" / "moon_jp.png", Icon(40, 40, true));
        WriteBytes(work / "icons" / "tree.jpg", Icon(30, 30));
        fs::copy_file(Media::Get().tracks4, work / "masters" / "moon-1.mp4");
        fs::copy_file(Media::Get().tracks3, work / "tree_01.mp4");
        // This book uses the long forms: an icon of its own for Japanese, and a video whose served
        // name moon_01.mp4 differs from its source file moon-1.mp4.
        Json moon = {{"name", Texts("Moon Hare", true)},
                     {"subname", Texts("A night story", true)},
                     {"description", Texts("The hare on the moon", true)},
                     {"icon", "icons/moon.jpg"},
                     {"icon_jp", "icons/moon_jp.png"},
                     {"videos", Json::array({{{"name", "moon_01.mp4"}, {"file", "masters/moon-1.mp4"}}})}};
        // This book uses the short forms: no Japanese icon, no "jp" in the subname, and a video
        // given as a plain string that serves as both source path and served name.
        Json tree = {{"name", Texts("Tall Tree", false)},
                     {"subname", {{"ru", "Дерево"}, {"uz", "Daraxt"}, {"en", "Tree"}}},
                     {"description", Texts("Leaves", false)},
                     {"icon", "icons/tree.jpg"},
                     {"videos", Json::array({"tree_01.mp4"})}};
        manifest = {{"books", Json::array({moon, tree})}};
    }

    // The manifest goes through a real file each time, so a test can edit the manifest member and
    // call this again. When reading fails, the builder is never called and the reader's errors
    // come back in a result whose ok keeps its default value, which the tests expect to be false.
    publish::BuildResult Build(bool mux = false, std::vector<std::string> inputDirs = {}) {
        WriteText(work / "manifest.json", manifest.dump(2));
        std::vector<std::string> errors;
        const auto m = publish::ManifestReader::Read((work / "manifest.json").string(), inputDirs, errors);
        publish::BuildResult result;
        if (!m) {
            result.errors = errors;
            return result;
        }
        publish::MediaProbe probe;
        return ContentBuilder::Build(*m, out.string(), {kBase, mux}, probe);
    }

    // The check gets the same base address as the build, since the catalogue's icon addresses were
    // written with it.
    publish::CheckOutcome Check() {
        publish::CheckOptions options;
        options.baseUrl = kBase;
        return ContentCheck::Run(out.string(), options);
    }
};

// Besides filling failure messages, the joined text lets a test search all errors at once,
// wherever in the list the wanted one stands.
std::string Lines(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v)
        s += "  " + l + "\n";
    return s;
}

std::string Findings(const publish::CheckReport& r) {
    return r.Text();
}

TEST_F(BuildTest, ASmallManifestGivesACleanFolderTheAppReads) {
    const auto built = Build();
    ASSERT_TRUE(built.ok) << Lines(built.errors);
    // Three icons and two videos make five. The catalogue is written too but is not part of this
    // count.
    EXPECT_EQ(built.copied, 5);
    const auto checked = Check();
    EXPECT_EQ(checked.status, publish::eCheckStatus::Clean) << Findings(checked.report);

    const auto text = engine::Files::ReadAllText((out / "booksData.json").string());
    ASSERT_TRUE(text);
    // The catalogue is parsed with the app's own reader, so the test covers what the app will see
    // and not just that the JSON is well formed.
    const auto books = ReadBooksData(*text);
    ASSERT_TRUE(books);
    ASSERT_EQ(books->books.size(), 2u);
    const BookItem& moon = *books->books[0];
    EXPECT_EQ(moon.BookID(), "Moon Hare");
    EXPECT_EQ(moon.name.ru, "Книга Moon Hare");
    EXPECT_EQ(moon.logo.ru, kBase + "moon.jpg");
    EXPECT_EQ(moon.logo.uz, kBase + "moon.jpg");
    EXPECT_EQ(moon.logo.en, kBase + "moon.jpg");
    EXPECT_EQ(moon.logo.jp, kBase + "moon_jp.png");
    // Videos are listed by bare served name, whereas the icons above carry the full address under
    // kBase.
    EXPECT_EQ(moon.GetVideoURLs(), std::vector<std::string>{"moon_01.mp4"});
    const BookItem& tree = *books->books[1];
    EXPECT_FALSE(tree.IsJapanese());
    EXPECT_EQ(tree.logo.jp, kBase + "tree.jpg"); // no Japanese icon of its own
    EXPECT_EQ(tree.subname.jp, "");
    EXPECT_EQ(tree.GetVideoURLs(), std::vector<std::string>{"tree_01.mp4"});

    // The members in the order of the app's records.
    EXPECT_LT(text->find("\"name\""), text->find("\"subname\""));
    // The order is checked on the raw text because a parsed object would not show it. Each search
    // finds the first occurrence, so it is the first book that is compared. The quotes belong to
    // the search, which keeps "name" from matching inside "subname".
    EXPECT_LT(text->find("\"subname\""), text->find("\"description\""));
    EXPECT_LT(text->find("\"description\""), text->find("\"logo\""));
    EXPECT_LT(text->find("\"logo\""), text->find("\"video_ru\""));

    for (const char* file : {"moon.jpg", "moon_jp.png", "tree.jpg", "moon_01.mp4", "tree_01.mp4"})
        EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
    // The size ties the served file to its master: moon_01.mp4 must be the four-track file that
    // was stored under another name.
    EXPECT_EQ(fs::file_size(out / "moon_01.mp4"), fs::file_size(Media::Get().tracks4));
}

TEST_F(BuildTest, BuildingAgainLeavesUnchangedFilesAlone) {
    ASSERT_TRUE(Build().ok);
    const auto before = fs::last_write_time(out / "moon_01.mp4");
    // A 31 by 31 picture in place of the 30 by 30 one changes the bytes while path and served name
    // stay the same. The builder therefore has to notice the content: one file copied and four
    // left alone, five again.
    WriteBytes(work / "icons" / "tree.jpg", Icon(31, 31));
    const auto again = Build();
    ASSERT_TRUE(again.ok) << Lines(again.errors);
    EXPECT_EQ(again.copied, 1); // the changed icon
    EXPECT_EQ(again.unchanged, 4);
    EXPECT_EQ(fs::last_write_time(out / "moon_01.mp4"), before);
}

TEST_F(BuildTest, RelativePathsAreFoundNextToTheManifestThenInTheInputFolders) {
    fs::create_directories(work / "made");
    // The video now lies neither beside the manifest nor in any folder the first build is told
    // about. The second build differs only in naming the "made" folder.
    fs::rename(work / "tree_01.mp4", work / "made" / "tree_01.mp4");
    auto failed = Build();
    EXPECT_FALSE(failed.ok);
    ASSERT_EQ(failed.errors.size(), 1u) << Lines(failed.errors);
    // Indexes in messages count from zero, so books[1].videos[0] is the tree book's only video.
    // The text is matched only up to "in none of", as the temporary folder differs from run to
    // run.
    EXPECT_NE(failed.errors[0].find("books[1].videos[0]: tree_01.mp4 is in none of"), std::string::npos)
        << failed.errors[0];
    const auto built = Build(false, {(work / "made").string()});
    ASSERT_TRUE(built.ok) << Lines(built.errors);
    EXPECT_TRUE(fs::is_regular_file(out / "tree_01.mp4"));
}

TEST_F(BuildTest, MuxPutsTheTracksInTheAppsOrderWithTheirTags) {
    const auto& media = Media::Get();
    // Builds a video entry from a picture and one sound file per language; the caller fills in the
    // name. nlohmann::json keeps object members sorted by key, so the manifest file lists the
    // audio as en, jp, ru, uz. The order ru, uz, en, jp in the finished video must therefore come
    // from the builder and not from the input.
    auto muxed = [&](const fs::path& picture, int tracks) {
        Json audio = {{"ru", media.audio[0].string()},
                      {"uz", media.audio[1].string()},
                      {"en", media.audio[2].string()}};
        if (tracks == 4)
            audio["jp"] = media.audio[3].string();
        return Json{{"name", ""}, {"picture", picture.string()}, {"audio", audio}};
    };
    Json moon = muxed(media.picture, 4);
    moon["name"] = "moon_01.mp4";
    Json tree = muxed(media.stillPicture, 3);
    tree["name"] = "tree_01.mp4";
    manifest["books"][0]["videos"] = {moon};
    manifest["books"][1]["videos"] = {tree};

    const auto refused = Build(/*mux=*/false);
    EXPECT_FALSE(refused.ok);
    // One error per video is expected, so the build must go on to the second video after refusing
    // the first.
    ASSERT_EQ(refused.errors.size(), 2u) << Lines(refused.errors);
    EXPECT_NE(refused.errors[0].find("build with --mux"), std::string::npos) << refused.errors[0];
    EXPECT_FALSE(fs::exists(out / "booksData.json"));

    const auto built = Build(/*mux=*/true);
    ASSERT_TRUE(built.ok) << Lines(built.errors);
    EXPECT_EQ(built.muxed, 2);
    const auto checked = Check();
    EXPECT_EQ(checked.status, publish::eCheckStatus::Clean) << Findings(checked.report);

    publish::MediaProbe probe;
    const auto four = probe.Probe((out / "moon_01.mp4").string());
    ASSERT_TRUE(four);
    ASSERT_EQ(four->audio.size(), 4u);
    EXPECT_EQ(four->videoStreams, 1);
    // The manifest's key for Japanese is "jp", but the tag in the file is the standard language
    // code "ja".
    const char* codes[] = {"ru", "uz", "en", "ja"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(publish::MediaProbe::NormalisedLanguage(four->audio[i].language), codes[i]) << i;
        // Each language's file has its own sample rate, so the rate tells which file a track came from.
        EXPECT_EQ(four->audio[i].sampleRate, media.audioRates[i]) << i;
    }
    const auto three = probe.Probe((out / "tree_01.mp4").string());
    ASSERT_TRUE(three);
    ASSERT_EQ(three->audio.size(), 3u);
    EXPECT_EQ(three->videoStreams, 1);
    EXPECT_FALSE(three->stillImage);        // the cover became a video...
    EXPECT_NEAR(three->seconds, 1.2, 0.15); // ...as long as the longest track
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(three->audio[i].sampleRate, media.audioRates[i]) << i;
    // A name holding ".partial" would mean that an unfinished output was left behind in the folder
    // that gets published.
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos) << e.path();

    // The same inputs mux to the same bytes: a rebuild leaves the videos (and their ETags) alone.
    const auto before = fs::last_write_time(out / "moon_01.mp4");
    const auto again = Build(/*mux=*/true);
    ASSERT_TRUE(again.ok) << Lines(again.errors);
    // The muxed count covers only videos whose output changed: 2 for the first build and 0 now.
    // The write time confirms that the existing file was not replaced.
    EXPECT_EQ(again.muxed, 0);
    EXPECT_EQ(fs::last_write_time(out / "moon_01.mp4"), before);
}

TEST_F(BuildTest, AManifestThatCannotBeBuiltSaysWhereAndWritesNothing) {
    // Each edit spoils a valid manifest in one way, and error is a part of the message that must
    // then appear. Most of these begin with the path of the faulty member, such as books[1].icon.
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        const char* error;
    };
    const Case cases[] = {
        {"a misspelt member", [](Json& m) { m["books"][0]["icon-jp"] = "icons/moon.jpg"; },
         "books[0].icon-jp: unknown member"},
        {"no icon", [](Json& m) { m["books"][1].erase("icon"); }, "books[1].icon: is missing"},
        {"a missing icon file", [](Json& m) { m["books"][1]["icon"] = "icons/none.jpg"; },
         "books[1].icon: icons/none.jpg is in none of"},
        {"texts that are no object", [](Json& m) { m["books"][0]["name"] = "Moon"; },
         "books[0].name: must be an object"},
        {"a served name that is no address",
         [](Json& m) { m["books"][0]["videos"][0]["name"] = "moon 1.mp4"; },
         "books[0].videos[0].name: \"moon 1.mp4\" cannot be served"},
        {"two files under one served name",
         [](Json& m) {
             // The name is already taken by the first book. The message is placed at the later
             // entry and names the earlier one, so both can be found.
             m["books"][1]["videos"] = {{{"name", "moon_01.mp4"}, {"file", "tree_01.mp4"}}};
         },
         "books[1].videos[0]: \"moon_01.mp4\" is also the served name of books[0].videos[0]"},
        {"a video named as the catalogue",
         [](Json& m) {
             m["books"][1]["videos"] = {{{"name", "booksData.json"}, {"file", "tree_01.mp4"}}};
         },
         "is the catalogue's own name"},
        {"a muxed video without its Uzbek audio",
         [](Json& m) {
             // Both audio files named here exist, so the missing uz is the only fault in the
             // audio. The build runs without mux, and this message must appear even so.
             m["books"][1]["videos"] = {{{"name", "t.mp4"},
                                         {"picture", "tree_01.mp4"},
                                         {"audio", {{"ru", "tree_01.mp4"}, {"en", "tree_01.mp4"}}}}};
         },
         "books[1].videos[0].audio.uz: is missing"},
        {"a text, not an object", [](Json& m) { m = "books"; }, "must be a JSON object"},
    };
    // Edits change the manifest in place, so every case starts again from this untouched copy.
    // Otherwise the faults would add up and a case could pass on an earlier one's error.
    const Json good = manifest;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manifest = good;
        c.edit(manifest);
        const auto result = Build();
        EXPECT_FALSE(result.ok);
        std::string all = Lines(result.errors);
        EXPECT_NE(all.find(c.error), std::string::npos) << all;
        // All cases share one out folder, so a catalogue written by one of them would also fail
        // every case after it.
        EXPECT_FALSE(fs::exists(out / "booksData.json"));
    }
}

// An accepted address comes back ending in exactly one slash, added when absent: ".../books"
// becomes ".../books/". A refused one comes back as an empty string. The refused examples are an
// empty text, no scheme, a scheme other than http or https, no host, a space in the path, and a
// query.
TEST(BaseUrl, MustBeAnHttpAddressOfAFolder) {
    EXPECT_EQ(ContentBuilder::NormalisedBaseUrl("http://h:4000/public/files/"),
              "http://h:4000/public/files/");
    EXPECT_EQ(ContentBuilder::NormalisedBaseUrl("https://cdn.example/books"), "https://cdn.example/books/");
    for (const char* bad : {"", "cdn.example/files/", "ftp://h/files/", "http:///files/", "http://h/a b/",
                            "http://h/files/?x=1"})
        EXPECT_EQ(ContentBuilder::NormalisedBaseUrl(bad), "") << bad;
}

} // namespace
} // namespace publishtest

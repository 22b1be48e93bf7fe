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

#include <set>

namespace publishtest {
namespace {

using Json = nlohmann::json;
using publish::ContentBuilder;
using publish::ContentCheck;

// The closing slash matters: the tests build the expected addresses by putting a file name
// straight after it.
const std::string kBase = "https://cdn.example/public/files/";

// Texts("Tall Tree", false) still has a jp member, but an empty one. The subname of the tree book
// below leaves jp out altogether, and the app must read both as no Japanese text.
Json Texts(const std::string& title, bool japanese) {
    return {{"ru", "Книга " + title},
            {"uz", title + " kitobi"},
            {"en", title},
            {"jp", japanese ? "本 " + title : ""}};
}

// The tests change the manifest member and call Build, which writes it to disk, reads it back and
// builds into out; Check then examines that folder on its own. The paths work and out are made
// from temp, so temp has to stay declared first.
class BuildTest : public ::testing::Test {
  protected:
    engine::TempFolder temp{"bc-build"};
    fs::path work = temp.Path();
    fs::path out = work / "out";
    Json manifest;

    void SetUp() override {
        // GStreamer must be initialised before anything uses it. Further calls do nothing, so each
        // test may make its own.
        gst_init(nullptr, nullptr);
        fs::create_directories(work / "icons");
        fs::create_directories(work / "masters");
        WriteBytes(work / "icons" / "moon.jpg", Icon(40, 40));
        WriteBytes(work / "icons" / "moon_jp.png", Icon(40, 40, true));
        WriteBytes(work / "icons" / "tree.jpg", Icon(30, 30));
        fs::copy_file(Media::Get().tracks4, work / "masters" / "moon-1.mp4");
        fs::copy_file(Media::Get().tracks3, work / "tree_01.mp4");
        // The two books cover both ways to write an entry. Moon has an icon of its own for
        // Japanese and a video whose file, masters/moon-1.mp4, differs from its served name. Tree
        // has one icon and a bare string that is both file and served name.
        Json moon = {{"name", Texts("Moon Hare", true)},
                     {"subname", Texts("A night story", true)},
                     {"description", Texts("The hare on the moon", true)},
                     {"icon", "icons/moon.jpg"},
                     {"icon_jp", "icons/moon_jp.png"},
                     {"videos", Json::array({{{"name", "moon_01.mp4"}, {"file", "masters/moon-1.mp4"}}})}};
        Json tree = {{"name", Texts("Tall Tree", false)},
                     {"subname", {{"ru", "Дерево"}, {"uz", "Daraxt"}, {"en", "Tree"}}},
                     {"description", Texts("Leaves", false)},
                     {"icon", "icons/tree.jpg"},
                     {"videos", Json::array({"tree_01.mp4"})}};
        manifest = {{"books", Json::array({moon, tree})}};
    }

    // The short form leaves the catalogue mode at its default; tests that care about the mode pass
    // Options(...) to the other overload.
    publish::BuildResult Build(bool mux = false, std::vector<std::string> inputDirs = {}) {
        publish::BuildOptions options;
        options.baseUrl = kBase;
        options.mux = mux;
        return Build(options, inputDirs);
    }

    // An empty into means the usual out folder. Because the manifest is written anew on each call,
    // a test can edit the JSON between two builds and see only the effect of that edit.
    publish::BuildResult Build(const publish::BuildOptions& options, std::vector<std::string> inputDirs = {},
                               const fs::path& into = {}) {
        WriteText(work / "manifest.json", manifest.dump(2));
        std::vector<std::string> errors;
        const auto m = publish::ManifestReader::Read((work / "manifest.json").string(), inputDirs, errors);
        publish::BuildResult result;
        // A manifest that cannot be read never reaches ContentBuilder. Its errors are handed back
        // in the same kind of result, so a test need not know which of the two stages refused.
        if (!m) {
            result.errors = errors;
            return result;
        }
        publish::MediaProbe probe;
        return ContentBuilder::Build(*m, (into.empty() ? out : into).string(), options, probe);
    }

    publish::BuildOptions Options(publish::eCatalogueMode mode, bool renameChanged = false) const {
        publish::BuildOptions options;
        options.baseUrl = kBase;
        options.mode = mode;
        options.renameChanged = renameChanged;
        return options;
    }

    // A copy of tracks3.mp4 with other bytes and the same streams.
    fs::path OtherCut(const std::string& name) {
        const fs::path made = work / name;
        // Copying the streams keeps picture and sound as they are, and the title, taken from the
        // file name, makes the bytes differ between cuts. The map option is needed because ffmpeg
        // would otherwise pick a single audio track and drop the others.
        publishtest::Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
                          Media::Get().tracks3.string(), "-map", "0", "-c", "copy", "-metadata",
                          "title=" + name, made.string()});
        return made;
    }

    publish::CheckOutcome Check() {
        publish::CheckOptions options;
        options.baseUrl = kBase;
        return ContentCheck::Run(out.string(), options);
    }
};

// One indented line for each entry, used as the message when an assertion on a result fails.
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
    // Three icons and two videos make five; the catalogue itself is not counted.
    EXPECT_EQ(built.copied, 5);
    const auto checked = Check();
    EXPECT_EQ(checked.status, publish::eCheckStatus::Clean) << Findings(checked.report);

    const auto text = engine::Files::ReadAllText((out / "booksData.json").string());
    ASSERT_TRUE(text);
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
    EXPECT_EQ(moon.GetVideoURLs(), std::vector<std::string>{"moon_01.mp4"});
    const BookItem& tree = *books->books[1];
    EXPECT_FALSE(tree.IsJapanese());
    // The tree book names no Japanese icon, so its main icon is served for that language too.
    EXPECT_EQ(tree.logo.jp, kBase + "tree.jpg"); // no Japanese icon of its own
    EXPECT_EQ(tree.subname.jp, "");
    EXPECT_EQ(tree.GetVideoURLs(), std::vector<std::string>{"tree_01.mp4"});

    // The members in the order of the app's records.
    EXPECT_LT(text->find("\"name\""), text->find("\"subname\""));
    // The order is looked up in the raw text because the JSON type used here sorts its members by
    // name. Parsed, description would come before name whatever the file says.
    EXPECT_LT(text->find("\"subname\""), text->find("\"description\""));
    EXPECT_LT(text->find("\"description\""), text->find("\"logo\""));
    EXPECT_LT(text->find("\"logo\""), text->find("\"video_ru\""));

    for (const char* file : {"moon.jpg", "moon_jp.png", "tree.jpg", "moon_01.mp4", "tree_01.mp4"})
        EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
    // The served name comes from the manifest while the content comes from masters/moon-1.mp4,
    // itself a copy of tracks4.
    EXPECT_EQ(fs::file_size(out / "moon_01.mp4"), fs::file_size(Media::Get().tracks4));
}

TEST_F(BuildTest, BuildingAgainLeavesUnchangedFilesAlone) {
    ASSERT_TRUE(Build().ok);
    // The bytes would be equal after a needless copy as well; only the time of the last write
    // shows that the file was left alone.
    const auto before = fs::last_write_time(out / "moon_01.mp4");
    // The icon grows from 30 to 31 pixels a side, so exactly one of the five files differs: one
    // copied and four unchanged.
    WriteBytes(work / "icons" / "tree.jpg", Icon(31, 31));
    const auto again = Build();
    ASSERT_TRUE(again.ok) << Lines(again.errors);
    EXPECT_EQ(again.copied, 1); // the changed icon
    EXPECT_EQ(again.unchanged, 4);
    EXPECT_EQ(fs::last_write_time(out / "moon_01.mp4"), before);
}

TEST_F(BuildTest, RelativePathsAreFoundNextToTheManifestThenInTheInputFolders) {
    fs::create_directories(work / "made");
    // The video moves to a folder the manifest does not mention, so the first build must fail and
    // the second finds it only through the input folder it is given.
    fs::rename(work / "tree_01.mp4", work / "made" / "tree_01.mp4");
    auto failed = Build();
    EXPECT_FALSE(failed.ok);
    ASSERT_EQ(failed.errors.size(), 1u) << Lines(failed.errors);
    EXPECT_NE(failed.errors[0].find("books[1].videos[0]: tree_01.mp4 is in none of"), std::string::npos)
        << failed.errors[0];
    const auto built = Build(false, {(work / "made").string()});
    ASSERT_TRUE(built.ok) << Lines(built.errors);
    EXPECT_TRUE(fs::is_regular_file(out / "tree_01.mp4"));
}

TEST_F(BuildTest, MuxPutsTheTracksInTheAppsOrderWithTheirTags) {
    const auto& media = Media::Get();
    // Makes a video entry to be put together from a picture and separate audio files. The Japanese
    // file is added only for four tracks, and the callers fill in the empty name.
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
    // The braces make a list holding one video, which replaces the ready-made video from SetUp.
    manifest["books"][0]["videos"] = {moon};
    manifest["books"][1]["videos"] = {tree};

    const auto refused = Build(/*mux=*/false);
    EXPECT_FALSE(refused.ok);
    // One error for each of the two videos: the builder goes through the whole manifest instead of
    // stopping at the first.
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
    // The manifest says jp, but the language code expected in the file is ja.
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
    // The muxer's unfinished output must not stay in a folder that is served to readers.
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos) << e.path();

    // The same inputs mux to the same bytes: a rebuild leaves the videos (and their ETags) alone.
    const auto before = fs::last_write_time(out / "moon_01.mp4");
    const auto again = Build(/*mux=*/true);
    ASSERT_TRUE(again.ok) << Lines(again.errors);
    // The count of muxed videos is zero because the result matches what is already there, and the
    // unchanged time confirms that nothing was written over it.
    EXPECT_EQ(again.muxed, 0);
    EXPECT_EQ(fs::last_write_time(out / "moon_01.mp4"), before);
}

TEST_F(BuildTest, AManifestThatCannotBeBuiltSaysWhereAndWritesNothing) {
    // Each case makes a single edit to a good manifest and gives a piece of the error expected for
    // it. Other errors may come along, since the piece is searched for in all of them.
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
             // The nested braces read from the outside in as a list, a video object and its name
             // and value pairs.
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
             // The files named here exist, so the absent language is what this case is about. It
             // has to be reported although the build runs without mux.
             m["books"][1]["videos"] = {{{"name", "t.mp4"},
                                         {"picture", "tree_01.mp4"},
                                         {"audio", {{"ru", "tree_01.mp4"}, {"en", "tree_01.mp4"}}}}};
         },
         "books[1].videos[0].audio.uz: is missing"},
        {"a text, not an object", [](Json& m) { m = "books"; }, "must be a JSON object"},
    };
    const Json good = manifest;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the good manifest again, or the edits would pile up and an earlier
        // error could hide a later one.
        manifest = good;
        c.edit(manifest);
        const auto result = Build();
        EXPECT_FALSE(result.ok);
        std::string all = Lines(result.errors);
        EXPECT_NE(all.find(c.error), std::string::npos) << all;
        // All cases share the out folder and none may build, so a catalogue found here was written
        // by a refused build.
        EXPECT_FALSE(fs::exists(out / "booksData.json"));
    }
}

// The English titles in catalogue order. A file that cannot be read gives an empty list, while
// text that is not JSON throws and fails the test.
std::vector<std::string> Titles(const fs::path& catalogue) {
    std::vector<std::string> titles;
    const auto text = engine::Files::ReadAllText(catalogue.string());
    if (!text)
        return titles;
    for (const auto& book : Json::parse(*text))
        titles.push_back(book["name"]["en"]);
    return titles;
}

// A missing file gives a marker text in place of its contents, so a served file that vanished
// compares unequal to the bytes noted earlier.
std::string Bytes(const fs::path& file) {
    return engine::Files::ReadAllText(file.string()).value_or("<unreadable>");
}

// Every file of the folder, hidden ones too.
std::set<std::string> FilesOf(const fs::path& folder) {
    // A directory is listed in no fixed order; the set makes two listings comparable.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The sample folder serves eight books; a publisher adds a ninth.
TEST_F(BuildTest, AddingABookKeepsTheServedBooksAndOnlyWithAddOrReplace) {
    const fs::path sample = fs::path(BC_GENERATED_CONTENT_DIR) / "files";
    const fs::path served = work / "served";
    // The test publishes into a copy, so the generated sample stays as it is for other tests.
    fs::copy(sample, served);
    const std::string before = Bytes(served / "booksData.json");
    const std::vector<std::string> eight = Titles(served / "booksData.json");
    ASSERT_EQ(eight.size(), 8u);
    const std::set<std::string> sampleFiles = FilesOf(served);
    manifest["books"].erase(0); // "Tall Tree" alone
    publish::BuildOptions options = Options(publish::eCatalogueMode::Refuse);
    // The kept books are checked together with the new one, and the addresses in their records are
    // those of the sample folder, so kBase would not suit here.
    options.baseUrl = "http://127.0.0.1:4000/public/files/";

    const auto refused = Build(options, {}, served);
    EXPECT_FALSE(refused.ok);
    // With Refuse, a manifest that would lose served books is turned down. The one error names all
    // eight titles, so the publisher sees what was at stake, and it mentions the option that keeps
    // them.
    EXPECT_EQ(refused.dropped.size(), 8u);
    ASSERT_EQ(refused.errors.size(), 1u);
    for (const std::string& title : eight)
        EXPECT_NE(refused.errors[0].find("\"" + title + "\""), std::string::npos) << refused.errors[0];
    EXPECT_NE(refused.errors[0].find("--add"), std::string::npos);
    // A refusal must leave no trace: the same catalogue bytes and the same set of file names,
    // hidden ones included.
    EXPECT_EQ(Bytes(served / "booksData.json"), before);
    EXPECT_EQ(FilesOf(served), sampleFiles);

    options.mode = publish::eCatalogueMode::Add;
    const auto added = Build(options, {}, served);
    ASSERT_TRUE(added.ok) << Lines(added.errors);
    ASSERT_TRUE(added.published) << Findings(added.check.report);
    EXPECT_EQ(added.check.report.WarningCount(), 0) << Findings(added.check.report);
    EXPECT_EQ(added.kept, 8);
    std::vector<std::string> nine = eight;
    // A new book goes after the served ones, whose order stays as it was.
    nine.push_back("Tall Tree");
    EXPECT_EQ(Titles(served / "booksData.json"), nine);
    EXPECT_TRUE(added.orphans.empty()) << Lines(added.orphans);
    // The kept books' records are the served ones, member for member.
    const Json old = Json::parse(before);
    const Json now = Json::parse(Bytes(served / "booksData.json"));
    // The loop runs over the old catalogue's length, so it compares the eight kept books and
    // leaves out the ninth.
    for (std::size_t i = 0; i < old.size(); ++i)
        EXPECT_EQ(now[i], old[i]) << i;
    std::set<std::string> expected = sampleFiles;
    // The new book brings two files, its icon and its video; the catalogue was there before and is
    // only rewritten.
    expected.insert({"tree.jpg", "tree_01.mp4"});
    EXPECT_EQ(FilesOf(served), expected); // nothing staged is left behind
    const auto checked = publish::ContentCheck::Run(served.string(), {options.baseUrl});
    EXPECT_EQ(checked.status, publish::eCheckStatus::Clean) << Findings(checked.report);

    // Adding the same book again replaces it: still nine.
    const auto again = Build(options, {}, served);
    // The mode is still Add. The served book with the same title gives way to the new record in
    // the same place, so the list does not grow to ten.
    ASSERT_TRUE(again.published) << Lines(again.errors) << Findings(again.check.report);
    EXPECT_EQ(Titles(served / "booksData.json"), nine);

    options.mode = publish::eCatalogueMode::Replace;
    const auto replaced = Build(options, {}, served);
    ASSERT_TRUE(replaced.published) << Lines(replaced.errors) << Findings(replaced.check.report);
    EXPECT_EQ(Titles(served / "booksData.json"), std::vector<std::string>{"Tall Tree"});
    EXPECT_EQ(replaced.dropped.size(), 8u);
    // The dropped books' files stay (a reader may still be playing one) and are named.
    EXPECT_EQ(replaced.orphans.size(), sampleFiles.size() - 1) << Lines(replaced.orphans);
    EXPECT_TRUE(fs::is_regular_file(served / "fox_forest_01.mp4"));
}

TEST_F(BuildTest, ABuildWithProblemsPublishesNothing) {
    // A first good build gives the folder something to lose. Its catalogue, file names and icon
    // are noted for comparison at the end.
    ASSERT_TRUE(Build().published);
    const std::string catalogue = Bytes(out / "booksData.json");
    const std::set<std::string> files = FilesOf(out);
    const std::string icon = Bytes(out / "tree.jpg");

    // A changed icon for a served book, and a new book whose video has two audio tracks.
    WriteBytes(work / "icons" / "tree.jpg", Icon(33, 33));
    fs::copy_file(Media::Get().twoTracks, work / "broken_01.mp4");
    // The new book starts as a copy of the tree book. It gets another English title, so that it
    // counts as a book of its own, and an icon known to be good, which leaves the video as the
    // only problem.
    Json broken = manifest["books"][1];
    broken["name"]["en"] = "Broken Bell";
    broken["icon"] = "icons/moon.jpg";
    broken["videos"] = {"broken_01.mp4"};
    manifest["books"].push_back(broken);

    const auto built = Build(Options(publish::eCatalogueMode::Add));
    // The two flags differ on purpose: ok says that the build itself ran without errors, and
    // published says that the checked result went into the served folder.
    ASSERT_TRUE(built.ok) << Lines(built.errors);
    EXPECT_FALSE(built.published);
    EXPECT_EQ(built.check.status, publish::eCheckStatus::Problems);
    EXPECT_NE(Findings(built.check.report).find("broken_01.mp4 has 2 audio tracks"), std::string::npos)
        << Findings(built.check.report);
    bool said = false;
    // The note is recognised by how it begins, so the rest of its wording may change freely.
    for (const std::string& note : built.notes)
        said = said || note.starts_with("nothing published");
    EXPECT_TRUE(said) << Lines(built.notes);
    EXPECT_EQ(Bytes(out / "booksData.json"), catalogue);
    // The changed icon has nothing wrong with it, yet it must be held back too: a publish takes in
    // the whole build or none of it.
    EXPECT_EQ(Bytes(out / "tree.jpg"), icon);
    EXPECT_EQ(FilesOf(out), files);
}

TEST_F(BuildTest, AChangedVideoUnderAServedNameIsSaidOrPublishedUnderANewName) {
    ASSERT_TRUE(Build().published);
    const std::string old = Bytes(out / "tree_01.mp4");
    manifest["books"][1]["videos"] = {
        {{"name", "tree_01.mp4"}, {"file", OtherCut("tree-cut2.mp4").string()}}};

    // Refuse is about losing books, and both titles are still in the manifest. The changed video
    // therefore gives only a warning and the build is published.
    const auto warned = Build(Options(publish::eCatalogueMode::Refuse));
    ASSERT_TRUE(warned.published) << Lines(warned.errors) << Findings(warned.check.report);
    ASSERT_EQ(warned.check.report.WarningCount(), 1) << Findings(warned.check.report);
    const publish::Finding& w = warned.check.report.findings.back();
    // Both indexes count from zero: the second book and its first video.
    EXPECT_EQ(w.book, 1);
    EXPECT_EQ(w.member, "video_ru[0]");
    EXPECT_NE(w.message.find("tree_01.mp4 changes under a name the folder serves"), std::string::npos)
        << w.message;
    EXPECT_NE(w.message.find("tree_01_v2.mp4"), std::string::npos) << w.message;
    // Without renaming, the new cut has replaced the served file under the old name.
    EXPECT_NE(Bytes(out / "tree_01.mp4"), old);

    // Changed once more, with --rename-changed: the new cut gets a name of its own.
    const std::string second = Bytes(out / "tree_01.mp4");
    manifest["books"][1]["videos"] = {
        {{"name", "tree_01.mp4"}, {"file", OtherCut("tree-cut3.mp4").string()}}};
    const auto renamed = Build(Options(publish::eCatalogueMode::Refuse, /*renameChanged=*/true));
    ASSERT_TRUE(renamed.published) << Lines(renamed.errors) << Findings(renamed.check.report);
    EXPECT_EQ(renamed.check.report.WarningCount(), 0) << Findings(renamed.check.report);
    // The manifest still says tree_01.mp4. The new name is chosen by the build and written to the
    // catalogue, so the publisher need not edit anything.
    EXPECT_EQ(renamed.renamed, std::vector<std::string>{"tree_01.mp4 -> tree_01_v2.mp4"});
    EXPECT_EQ(Bytes(out / "tree_01.mp4"), second); // the served file as readers have it
    EXPECT_EQ(Bytes(out / "tree_01_v2.mp4"), Bytes(work / "tree-cut3.mp4"));
    const auto books = ReadBooksData(Bytes(out / "booksData.json"));
    ASSERT_TRUE(books);
    EXPECT_EQ(books->books[1]->GetVideoURLs(), std::vector<std::string>{"tree_01_v2.mp4"});
    // The earlier cut stays on disk for readers who have its address, but no book names it any
    // more, so it is listed as an orphan.
    EXPECT_EQ(renamed.orphans, std::vector<std::string>{"tree_01.mp4"});

    // The same manifest once more: the renamed version is found, not made again.
    const auto again = Build(Options(publish::eCatalogueMode::Refuse, /*renameChanged=*/true));
    ASSERT_TRUE(again.published) << Lines(again.errors);
    EXPECT_TRUE(again.renamed.empty()) << Lines(again.renamed);
    // The source still differs from tree_01.mp4 but equals tree_01_v2.mp4, so that file is used
    // again. Without this comparison each rebuild would add one more numbered copy.
    EXPECT_EQ(again.copied, 0);
    EXPECT_FALSE(fs::exists(out / "tree_01_v3.mp4"));
    EXPECT_EQ(ReadBooksData(Bytes(out / "booksData.json"))->books[1]->GetVideoURLs(),
              std::vector<std::string>{"tree_01_v2.mp4"});
}

TEST_F(BuildTest, MuxWarnsWhenPictureAndAudioLengthsDiffer) {
    // Puts the common options in front of the given ones. The list is taken by value, so it can be
    // changed here.
    auto ffmpeg = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
        publishtest::Run(args);
    };
    const fs::path picture = work / "six.mp4";
    // A made-up picture of 6 s against audio of 7 s below: a gap of one second, large enough to be
    // warned about.
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=6", "-c:v", "libx264", "-pix_fmt",
            "yuv420p", picture.string()});
    Json audio;
    for (const char* language : {"ru", "uz", "en"}) {
        const fs::path file = work / (std::string(language) + "-seven.wav");
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=16000:duration=7", file.string()});
        audio[language] = file.string();
    }
    manifest["books"][1]["videos"] = {
        {{"name", "tree_01.mp4"}, {"picture", picture.string()}, {"audio", audio}}};
    const auto built = Build(/*mux=*/true);
    ASSERT_TRUE(built.published) << Lines(built.errors) << Findings(built.check.report);
    // All three tracks are off by the same second, yet they are gathered into a single warning for
    // the video, and it does not keep the build from being published.
    ASSERT_EQ(built.check.report.WarningCount(), 1) << Findings(built.check.report);
    const publish::Finding& w = built.check.report.findings.back();
    EXPECT_EQ(w.member, "video_ru[0]");
    EXPECT_NE(w.message.find("the picture lasts 6.0 s and the audio 7.0 s (ru), 7.0 s (uz), 7.0 s (en)"),
              std::string::npos)
        << w.message;
}

// Only _v followed by digits at the end of the stem counts as a version, and it is raised as a
// number, so v9 becomes v10. The stem fox_v has no digits and gets a whole new ending. The
// extension, if there is one, stays last.
TEST(VersionName, CountsUp) {
    for (const auto& [name, next] :
         std::vector<std::pair<std::string, std::string>>{{"fox_01.mp4", "fox_01_v2.mp4"},
                                                          {"fox_01_v2.mp4", "fox_01_v3.mp4"},
                                                          {"fox_01_v9.mp4", "fox_01_v10.mp4"},
                                                          {"fox_v.mp4", "fox_v_v2.mp4"},
                                                          {"cover.jpg", "cover_v2.jpg"},
                                                          {"noextension", "noextension_v2"}})
        EXPECT_EQ(ContentBuilder::NextVersionName(name), next) << name;
}

// A good address comes back with a closing slash, added where it was absent, since file names are
// put straight after it. The refused ones lack a scheme or a host, use another scheme, or hold a
// space or a query.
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

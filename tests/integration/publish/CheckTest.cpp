// check: a folder that the app reads cleanly passes; each way in which a
// folder can fail the app is reported once, with the book's index and the
// member, in a folder made broken in just that way. The sample content the
// build publishes is clean.

#include "PublishFixture.h"

#include "ContentCheck.h"
#include "MediaProbe.h"

#include <functional>

namespace publishtest {
namespace {

using Json = nlohmann::json;
using publish::CheckOutcome;
using publish::ContentCheck;
using publish::eCheckStatus;
using publish::eSeverity;
using publish::Finding;

// The trailing slash matters: icon addresses are built as this plus a bare file name, so kBase +
// "fox.jpg" is the file fox.jpg in the folder.
const std::string kBase = "http://books.example/public/files/";

// A book without a Japanese edition still has a "jp" key, with an empty text. An empty jp title is
// thus what marks a book as needing three audio tracks instead of four.
Json Texts(const std::string& title, bool japanese) {
    return {{"ru", "Книга " + title},
            {"uz", title + " kitobi"},
            {"en", title},
            {"jp", japanese ? "本 " + title : ""}};
}

// Two books: a Japanese edition with four tracks and its own Japanese icon,
// and a book without one, with three tracks and one icon for all languages.
Json GoodCatalogue() {
    // Eight logo addresses name just three files: fox.jpg, fox_jp.jpg and garden.jpg. Breaking one
    // file can therefore touch several languages at once, which decides the members the tests
    // below expect. The file names must match those SetUp writes.
    return Json::array({
        {{"name", Texts("Lantern Fox", true)},
         {"subname", Texts("A counting story", true)},
         {"description", Texts("Ten lanterns", true)},
         {"logo",
          {{"ru", kBase + "fox.jpg"},
           {"uz", kBase + "fox.jpg"},
           {"en", kBase + "fox.jpg"},
           {"jp", kBase + "fox_jp.jpg"}}},
         {"video_ru", {"fox_01.mp4"}}},
        {{"name", Texts("Garden ABC", false)},
         {"subname", Texts("Letters", false)},
         {"description", Texts("From apple to zucchini", false)},
         {"logo",
          {{"ru", kBase + "garden.jpg"},
           {"uz", kBase + "garden.jpg"},
           {"en", kBase + "garden.jpg"},
           {"jp", kBase + "garden.jpg"}}},
         {"video_ru", {"garden_01.mp4", "garden_02.mp4"}}},
    });
}

// The cases of the table below break the folder through its members.
class CheckTest : public ::testing::Test {
  public:
    // Must stay above folder, whose initialiser calls temp.Path(): members are initialised in the
    // order they are declared.
    engine::TempFolder temp{"bc-check"};
    fs::path folder = temp.Path();
    // GoogleTest builds a new fixture object for each test and each table row, so a row may edit
    // this copy without affecting the next one.
    Json catalogue = GoodCatalogue();
    std::optional<std::string> raw; // the catalogue's text, when it is to be no JSON of books

    // Leaves a folder that matches GoodCatalogue() but has no booksData.json yet. That file is
    // written by Check(), after the test has made its changes.
    void SetUp() override {
        gst_init(nullptr, nullptr);
        WriteBytes(folder / "fox.jpg", Icon(32, 32));
        WriteBytes(folder / "fox_jp.jpg", Icon(32, 32));
        WriteBytes(folder / "garden.jpg", Icon(24, 24));
        // The track counts follow the titles: book 0 has a Japanese title and gets the file with
        // four tracks, book 1 has none and its two videos get three.
        fs::copy_file(Media::Get().tracks4, folder / "fox_01.mp4");
        fs::copy_file(Media::Get().tracks3, folder / "garden_01.mp4");
        fs::copy_file(Media::Get().tracks3, folder / "garden_02.mp4");
    }

    // Writes the catalogue anew from the current raw or catalogue, then runs the check. Edits must
    // come before the call, and a test may change files and call it again. When raw is set,
    // catalogue is ignored. The base URL is given explicitly, so the fallback to the first icon's
    // folder is not in play here.
    CheckOutcome Check() {
        WriteText(folder / "booksData.json", raw ? *raw : catalogue.dump(2));
        publish::CheckOptions options;
        options.baseUrl = kBase;
        return ContentCheck::Run(folder.string(), options);
    }

    // SetUp has already put a file under this name, and copy_file without overwrite_existing would
    // fail on it.
    void Replace(const std::string& file, const fs::path& with) {
        fs::copy_file(with, folder / file, fs::copy_options::overwrite_existing);
    }
};

// Text for failure messages, one line per finding, such as "  [1] logo.ru: ..."; an index of -1
// stands for the catalogue as a whole. The result is empty when there are no findings.
std::string Describe(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings)
        out += "  [" + std::to_string(f.book) + "] " + f.member + ": " + f.message + "\n";
    return out;
}

TEST_F(CheckTest, AFolderTheAppReadsIsClean) {
    const CheckOutcome out = Check();
    ASSERT_EQ(out.status, eCheckStatus::Clean) << out.error << Describe(out.report.findings);
    EXPECT_TRUE(out.report.findings.empty()) << Describe(out.report.findings);
    // Icons are counted by file, not by address: three files for eight logo entries. The videos
    // are one of book 0 and two of book 1.
    EXPECT_EQ(out.report.books, 2);
    EXPECT_EQ(out.report.videos, 3);
    EXPECT_EQ(out.report.icons, 3);
}

// One row of the table: a single defect and the one problem it must give.
struct BrokenFolder {
    // Also becomes the test's name, so it must stay unique after its spaces and punctuation have
    // turned into underscores.
    const char* what;
    // Gets the fixture after SetUp and before Check(), so it can change the files, the catalogue
    // or raw.
    std::function<void(CheckTest&)> breakIt;
    // Index in the catalogue's array from 0, or -1 when the defect belongs to the catalogue as a
    // whole; member is then empty.
    int book;
    const char* member;
    const char* fragment; // in the message
};

// WithParamInterface is used because CheckTest already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class BrokenFolderTest : public CheckTest, public ::testing::WithParamInterface<BrokenFolder> {};

TEST_P(BrokenFolderTest, IsReportedOnceWithItsBookAndMember) {
    const BrokenFolder& c = GetParam();
    c.breakIt(*this);
    const CheckOutcome out = Check();
    ASSERT_EQ(out.status, eCheckStatus::Problems) << out.error;
    // Keeps what the row is about. Warnings are dropped, and so is the catalogue-wide remark that
    // starts with "the app's catalogue reader", since it is a consequence of a member's defect.
    // Other findings at -1 still count, as for text that is not JSON.
    std::vector<Finding> problems;
    for (const Finding& f : out.report.findings)
        if (f.severity == eSeverity::Problem &&
            !(f.book == -1 && f.message.find("the app's catalogue reader") == 0))
            problems.push_back(f);
    // An ASSERT, since the lines below read problems[0].
    ASSERT_EQ(problems.size(), 1u) << Describe(out.report.findings);
    EXPECT_EQ(problems[0].book, c.book);
    EXPECT_EQ(problems[0].member, c.member);
    EXPECT_NE(problems[0].message.find(c.fragment), std::string::npos) << problems[0].message;
    // Index -1 has no element to look up. Where a row replaces the book or its name with a plain
    // text, looking up "name" or "en" in it would throw, so those findings are expected to carry
    // an empty title.
    if (c.book >= 0 && !problems[0].title.empty()) {
        EXPECT_EQ(problems[0].title, catalogue[c.book]["name"]["en"]);
    }
}

// Each row must cause exactly one problem. A file shared by several languages is expected once, at
// the first of them: a broken fox.jpg serves ru, uz and en but is reported at logo.ru. To add a
// row, change one thing and leave the rest of the folder valid.
const BrokenFolder kBroken[] = {
    {"not JSON", [](CheckTest& t) { t.raw = "[{\"name\": "; }, -1, "", "not well-formed JSON"},
    {"an object, not an array", [](CheckTest& t) { t.raw = "{\"books\": []}"; }, -1, "",
     "it is a JSON object"},
    {"a book that is no object", [](CheckTest& t) { t.catalogue[1] = "Garden ABC"; }, 1, "",
     "not a book object"},
    {"no Uzbek title", [](CheckTest& t) { t.catalogue[0]["name"].erase("uz"); }, 0, "name.uz", "is missing"},
    // The edition (three tracks or four) follows from the title: a title that
    // does not read is its own problem only, not one for every video as well.
    {"a title that is a text", [](CheckTest& t) { t.catalogue[0]["name"] = "Lantern Fox"; }, 0, "name",
     "not an object"},
    {"a Japanese title that is no text", [](CheckTest& t) { t.catalogue[0]["name"]["jp"] = 5; }, 0, "name.jp",
     "not a text"},
    {"an empty English subtitle", [](CheckTest& t) { t.catalogue[1]["subname"]["en"] = ""; }, 1, "subname.en",
     "is empty"},
    {"no Russian description", [](CheckTest& t) { t.catalogue[1]["description"].erase("ru"); }, 1,
     "description.ru", "is missing"},
    {"a description that is no text", [](CheckTest& t) { t.catalogue[0]["description"]["uz"] = 3; }, 0,
     "description.uz", "not a text"},
    {"no subtitle object", [](CheckTest& t) { t.catalogue[1].erase("subname"); }, 1, "subname", "is missing"},
    {"a Japanese title without a Japanese description",
     [](CheckTest& t) { t.catalogue[0]["description"]["jp"] = ""; }, 0, "description.jp", "Japanese title"},
    {"an icon address not under the base URL",
     [](CheckTest& t) { t.catalogue[1]["logo"]["ru"] = "http://elsewhere.example/garden.jpg"; }, 1, "logo.ru",
     "is not under the base URL"},
    {"an icon file missing", [](CheckTest& t) { fs::remove(t.folder / "fox_jp.jpg"); }, 0, "logo.jp",
     "is missing from the folder"},
    {"an icon that is no image",
     [](CheckTest& t) { WriteText(t.folder / "fox.jpg", "<html>not found</html>"); }, 0, "logo.ru",
     "is not a PNG or JPEG image"},
    {"an icon larger than the app accepts",
     [](CheckTest& t) {
         // One pixel over the limit in width and a single pixel high, so it is the side that is
         // too long and not the area. The file serves just logo.jp of book 0, hence one finding
         // there.
         WriteBytes(t.folder / "fox_jp.jpg", Icon(ContentCheck::LargestIconSide() + 1, 1, true));
     },
     0, "logo.jp", "larger than the app accepts"},
    {"two icons the device keeps under one name",
     [](CheckTest& t) {
         // The file has to exist, or its absence would be the problem. On the device garden.png
         // becomes garden.jpg, the name book 1's icon also gets; book 0 has it first, so the
         // finding falls on book 1.
         WriteBytes(t.folder / "garden.png", Icon(24, 24, true));
         // Leaves fox_jp.jpg in the folder with no entry naming it, which must not count as a
         // problem.
         t.catalogue[0]["logo"]["jp"] = kBase + "garden.png";
     },
     1, "logo.ru", "keeps this icon as garden.jpg, and the icon"},
    {"a video name with a folder", [](CheckTest& t) { t.catalogue[1]["video_ru"][0] = "../garden_01.mp4"; },
     1, "video_ru[0]", "not a plain file name"},
    {"a video name that is no address", [](CheckTest& t) { t.catalogue[1]["video_ru"][1] = "garden 02.mp4"; },
     1, "video_ru[1]", "does not name the file"},
    {"a video file missing", [](CheckTest& t) { fs::remove(t.folder / "garden_02.mp4"); }, 1, "video_ru[1]",
     "is missing from the folder"},
    {"a video named as a file of the app's own",
     [](CheckTest& t) { t.catalogue[1]["video_ru"][0] = "settings.json"; }, 1, "video_ru[0]",
     "a name the app keeps for its own files"},
    {"an icon named as a file of the app's own",
     [](CheckTest& t) {
         // The file is present and is no image, yet the row expects one problem, about the name: a
         // reserved name is to be reported without a second complaint about the content.
         WriteText(t.folder / ".validators.json", "{}");
         t.catalogue[1]["logo"]["ru"] = kBase + ".validators.json";
     },
     1, "logo.ru", "a name the app keeps for its own files"},
    {"a video name that repeats", [](CheckTest& t) { t.catalogue[1]["video_ru"][1] = "garden_01.mp4"; }, 1,
     "video_ru[1]", "repeats video_ru[0]"},
    {"a title that repeats", [](CheckTest& t) { t.catalogue[1]["name"]["en"] = "Lantern Fox"; }, 1, "name.en",
     "repeats the English title of book 0"},
    {"a video with two audio tracks",
     [](CheckTest& t) { t.Replace("garden_01.mp4", Media::Get().twoTracks); }, 1, "video_ru[0]",
     "has 2 audio tracks; the app needs 3 (ru, uz, en)"},
    {"a Japanese edition's video with three tracks",
     [](CheckTest& t) { t.Replace("fox_01.mp4", Media::Get().tracks3); }, 0, "video_ru[0]",
     "has 3 audio tracks; the app needs 4 (ru, uz, en, jp)"},
    {"tracks out of order", [](CheckTest& t) { t.Replace("garden_02.mp4", Media::Get().swapped); }, 1,
     "video_ru[1]", "tagged (uz, ru, en)"},
    {"untagged tracks", [](CheckTest& t) { t.Replace("garden_01.mp4", Media::Get().untagged); }, 1,
     "video_ru[0]", "must be tagged (ru, uz, en)"},
    {"a video without a picture", [](CheckTest& t) { t.Replace("garden_01.mp4", Media::Get().soundOnly); }, 1,
     "video_ru[0]", "has no picture"},
    {"a video that is no video", [](CheckTest& t) { WriteText(t.folder / "garden_02.mp4", "not a video"); },
     1, "video_ru[1]", "GStreamer cannot read garden_02.mp4: "},
};

INSTANTIATE_TEST_SUITE_P(Check, BrokenFolderTest, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenFolder>& info) {
                             // GoogleTest accepts letters, digits and underscores in a name: "an
                             // object, not an array" becomes an_object__not_an_array. The cast is
                             // needed because isalnum is undefined for negative char values.
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(CheckTest, AWrongTypeMakesTheAppLeaveThatBookOutAndSaysSo) {
    // A number where a text belongs gives two findings: the member itself at book 0, and a
    // catalogue-wide one saying that the reader takes 1 of the 2 books. The table's test filters
    // out the second kind; here both are required, in whatever order they come.
    catalogue[0]["name"]["uz"] = 7;
    const CheckOutcome out = Check();
    ASSERT_EQ(out.status, eCheckStatus::Problems);
    bool member = false;
    bool leftOut = false;
    for (const Finding& f : out.report.findings) {
        member = member || (f.book == 0 && f.member == "name.uz");
        leftOut = leftOut ||
                  (f.book == -1 && f.message.find("the app's catalogue reader takes 1 of the 2 books") == 0);
    }
    EXPECT_TRUE(member) << Describe(out.report.findings);
    EXPECT_TRUE(leftOut) << Describe(out.report.findings);
}

// The app asks for an icon's size at its own address and keeps every icon
// as JPEG under its .jpg name: a PNG icon is as good as a JPEG one.
TEST_F(CheckTest, IconsServedAsPngCheckClean) {
    WriteBytes(folder / "fox_jp.png", Icon(32, 32, true));
    WriteBytes(folder / "garden.png", Icon(24, 24, true));
    catalogue[0]["logo"]["jp"] = kBase + "fox_jp.png";
    for (const char* language : {"ru", "uz", "en", "jp"})
        catalogue[1]["logo"][language] = kBase + "garden.png";
    // With the JPEG files gone, a check that looked in the folder for the device's .jpg name
    // instead of the address's own .png name would fail here.
    fs::remove(folder / "fox_jp.jpg");
    fs::remove(folder / "garden.jpg");
    const CheckOutcome out = Check();
    EXPECT_EQ(out.status, eCheckStatus::Clean);
    EXPECT_TRUE(out.report.findings.empty()) << Describe(out.report.findings);
}

TEST_F(CheckTest, ACoverFarLargerThanTheAppDrawsIsAWarningWithItsSize) {
    const auto [drawnWidth, drawnHeight] = ContentCheck::LargestDrawnIcon();
    struct Size {
        int width, height;
        bool warned;
    };
    // The limit is twice the drawn size and is inclusive: exactly double gives no warning, one
    // more row of pixels does. The first and last sizes lie well to either side of it.
    for (const Size& size : {Size{256, 256, false}, Size{2 * drawnWidth, 2 * drawnHeight, false},
                             Size{2 * drawnWidth, 2 * drawnHeight + 1, true}, Size{1200, 1200, true}}) {
        const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(dims);
        WriteBytes(folder / "fox.jpg", Icon(size.width, size.height));
        const CheckOutcome out = Check();
        // A warning does not change the status, so the outcome stays Clean even for the sizes that
        // are warned about.
        EXPECT_EQ(out.status, eCheckStatus::Clean) << Describe(out.report.findings);
        if (!size.warned) {
            EXPECT_TRUE(out.report.findings.empty()) << Describe(out.report.findings);
            continue;
        }
        // fox.jpg serves three languages of book 0, yet one warning is expected, at the first of
        // them.
        ASSERT_EQ(out.report.findings.size(), 1u) << Describe(out.report.findings);
        const Finding& f = out.report.findings[0];
        EXPECT_EQ(f.severity, eSeverity::Warning);
        EXPECT_EQ(f.book, 0);
        EXPECT_EQ(f.member, "logo.ru");
        EXPECT_NE(f.message.find("fox.jpg is " + dims + " pixels ("), std::string::npos) << f.message;
        EXPECT_NE(f.message.find(" MB)"), std::string::npos) << f.message;
    }
}

// An icon the app refuses leaves every book and language that shows it
// without one: each of them hears of it.
TEST_F(CheckTest, AnIconOverTheAppsLimitIsAProblemWhereverItIsShown) {
    WriteBytes(folder / "fox.jpg", Icon(ContentCheck::LargestIconSide() + 1, 1, true));
    for (const char* language : {"ru", "uz", "en", "jp"})
        catalogue[1]["logo"][language] = kBase + "fox.jpg";
    const CheckOutcome out = Check();
    ASSERT_EQ(out.status, eCheckStatus::Problems);
    std::vector<std::pair<int, std::string>> where;
    for (const Finding& f : out.report.findings) {
        // Skips remarks on the catalogue as a whole, which have no member to compare.
        if (f.book < 0)
            continue;
        EXPECT_NE(f.message.find("larger than the app accepts"), std::string::npos) << f.message;
        where.emplace_back(f.book, f.member);
    }
    // Book 0 shows fox.jpg in ru, uz and en, which share one finding at logo.ru; its Japanese icon
    // is a different, valid file. Book 1 now shows it in all four languages and gets a second
    // finding for jp. The vectors are compared in order, so the order of the findings is checked
    // too.
    const std::vector<std::pair<int, std::string>> expected{{0, "logo.ru"}, {1, "logo.ru"}, {1, "logo.jp"}};
    EXPECT_EQ(where, expected) << Describe(out.report.findings);
}

TEST_F(CheckTest, WithoutABaseUrlTheFirstIconsFolderIsTheBase) {
    // The foreign address sits on the last logo entry, so the base is still taken from book 0's
    // icon: its address without "fox.jpg" is kBase, slash included.
    catalogue[1]["logo"]["jp"] = "http://elsewhere.example/garden.jpg";
    WriteText(folder / "booksData.json", catalogue.dump());
    // Calls Run directly, because Check() would set the base URL.
    const CheckOutcome out = ContentCheck::Run(folder.string());
    EXPECT_EQ(out.report.baseUrl, kBase);
    ASSERT_EQ(out.report.ProblemCount(), 1) << Describe(out.report.findings);
    EXPECT_EQ(out.report.findings[0].member, "logo.jp");
}

TEST_F(CheckTest, AFolderWithoutACatalogueCannotBeRead) {
    // Check() would write booksData.json, so Run is called directly on the folder as SetUp left
    // it. A folder that does not exist gives the same status.
    const CheckOutcome out = ContentCheck::Run(folder.string());
    EXPECT_EQ(out.status, eCheckStatus::CouldNotRead);
    EXPECT_NE(out.error.find("booksData.json"), std::string::npos) << out.error;
    EXPECT_EQ(ContentCheck::Run((folder / "nothing").string()).status, eCheckStatus::CouldNotRead);
}

TEST(CheckRules, DeviceIconNamesAndLanguageTags) {
    EXPECT_EQ(ContentCheck::DeviceIconName(kBase + "book1.png", kBase), "book1.jpg");
    EXPECT_EQ(ContentCheck::DeviceIconName(kBase + "book1.jpg", kBase), "book1.jpg");
    // With no dot in the name, nothing of it is kept and the result is just "jpg". Two icons
    // without an extension would therefore end up under the same device name.
    EXPECT_EQ(ContentCheck::DeviceIconName(kBase + "book1", kBase), "jpg");
    gst_init(nullptr, nullptr);
    // Three-letter codes are shortened, a region is dropped and case is ignored. Japanese keeps
    // two results: "jpn" gives "ja", while "jp" stays "jp", so code that compares the result has
    // to reckon with both.
    for (const auto& [tag, code] : std::vector<std::pair<std::string, std::string>>{{"rus", "ru"},
                                                                                    {"ru", "ru"},
                                                                                    {"ru-RU", "ru"},
                                                                                    {"uzb", "uz"},
                                                                                    {"ENG", "en"},
                                                                                    {"jpn", "ja"},
                                                                                    {"jp", "jp"},
                                                                                    {"", ""}})
        EXPECT_EQ(publish::MediaProbe::NormalisedLanguage(tag), code) << tag;
}

// The folder the build publishes for the launcher (the embedded server's base URL).
TEST(SampleContent, IsClean) {
    gst_init(nullptr, nullptr);
    publish::CheckOptions options;
    options.baseUrl = "http://127.0.0.1:4000/public/files/";
    const CheckOutcome out =
        ContentCheck::Run((fs::path(BC_GENERATED_CONTENT_DIR) / "files").string(), options);
    ASSERT_EQ(out.status, eCheckStatus::Clean) << out.error << Describe(out.report.findings);
    // Checked separately because a Clean status still allows warnings.
    EXPECT_EQ(out.report.WarningCount(), 0) << Describe(out.report.findings);
    // Lower bounds, so that adding sample books or videos does not break the test.
    EXPECT_GE(out.report.books, 5);
    EXPECT_GE(out.report.videos, 10);
}

} // namespace
} // namespace publishtest

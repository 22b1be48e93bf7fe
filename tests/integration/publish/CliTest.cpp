// The bookcompanion-publish program as a publisher's script runs it: its
// exit statuses (0 clean, 1 problems, 2 could not read or build), the text
// and --json reports, and the three commands end to end.

#include "PublishFixture.h"

namespace publishtest {
namespace {

using Json = nlohmann::json;

// Both build and check are given this address. The catalogue's icon addresses are compared with
// it, so a check with a different address reports them as problems.
const std::string kBase = "http://127.0.0.1:8080/public/files/";

// Takes the arguments by value so that it can put the program's path in front; callers list only
// the command and its options. The result comes back unasserted, because many tests want a nonzero
// status.
publish::ChildResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), BC_PUBLISH_TOOL);
    return publish::ChildProcess::Run(args);
}

class CliTest : public ::testing::Test {
  protected:
    // Must stay declared before work: members are initialised in declaration order, and work is
    // read from this folder.
    engine::TempFolder temp{"bc-cli"};
    fs::path work = temp.Path();

    // Lays out the smallest input that builds clean: one icon, one video with Russian, Uzbek and
    // English sound, and a manifest naming both. The tests edit copies of this manifest to provoke
    // a problem or a refusal.
    void SetUp() override {
        WriteBytes(work / "owl.jpg", Icon(20, 20));
        fs::copy_file(Media::Get().tracks3, work / "owl_01.mp4");
        // The empty Japanese text is allowed and the build stays clean, whereas an empty Uzbek
        // name is reported as a problem.
        const Json texts = {{"ru", "Сова"}, {"uz", "Boyqush"}, {"en", "Owl"}, {"jp", ""}};
        // nlohmann reads a braced list of pairs that start with a string as an object, and any
        // other list as an array. The extra braces therefore make "books" an array of one object,
        // and {"owl_01.mp4"} an array of one name.
        WriteText(work / "manifest.json", Json{{"books",
                                                {{{"name", texts},
                                                  {"subname", texts},
                                                  {"description", texts},
                                                  {"icon", "owl.jpg"},
                                                  {"videos", {"owl_01.mp4"}}}}}}
                                              .dump());
    }
};

TEST_F(CliTest, BuildCheckAndSheetsWithTheirExitStatuses) {
    const fs::path out = work / "out";
    const auto built = Tool({"build", (work / "manifest.json").string(), out.string(), "--base-url", kBase});
    // An assertion, because check and sheets below read the folder this build leaves.
    ASSERT_EQ(built.exitStatus, 0) << built.output;
    EXPECT_NE(built.output.find(": clean"), std::string::npos) << built.output;

    const auto clean = Tool({"check", out.string(), "--base-url", kBase});
    EXPECT_EQ(clean.exitStatus, 0) << clean.output;

    const auto sheets = Tool({"sheets", out.string(), (work / "owl.pdf").string()});
    EXPECT_EQ(sheets.exitStatus, 0) << sheets.output;
    EXPECT_TRUE(fs::is_regular_file(work / "owl.pdf"));
    const auto pngs = Tool({"sheets", out.string(), "--png", (work / "pages").string(), "--dpi", "100"});
    EXPECT_EQ(pngs.exitStatus, 0) << pngs.output;
    // The page is named after the book's number in two digits and its English title in small
    // letters: the first book, "Owl", gives 01_owl.png.
    EXPECT_TRUE(fs::is_regular_file(work / "pages" / "01_owl.png"));

    // The same folder checked against another address: every icon is a problem.
    const auto moved =
        Tool({"check", out.string(), "--base-url", "http://elsewhere.example/files/", "--json"});
    EXPECT_EQ(moved.exitStatus, 1) << moved.output;
    // With false as its last argument parse returns a discarded value instead of throwing, so
    // output that is not pure JSON fails the next assertion, which prints it.
    const Json report = Json::parse(moved.output, nullptr, false);
    ASSERT_TRUE(report.is_object()) << moved.output;
    EXPECT_FALSE(report["clean"].get<bool>());
    // The assertion also protects the index below. The single icon is reported once, under the
    // member logo.ru, with the book given by its index from 0 and its English title.
    ASSERT_EQ(report["problems"].size(), 1u) << moved.output;
    EXPECT_EQ(report["problems"][0]["book"], 0);
    EXPECT_EQ(report["problems"][0]["title"], "Owl");
    EXPECT_EQ(report["problems"][0]["member"], "logo.ru");
}

TEST_F(CliTest, ABuiltFolderWithAProblemExitsWithOneAndSaysWhere) {
    // An empty Uzbek title builds, and the check after the build finds it.
    Json manifest = Json::parse(*engine::Files::ReadAllText((work / "manifest.json").string()));
    // Only the name is emptied; subname and description keep their Uzbek text, so the expected
    // report is about name.uz.
    manifest["books"][0]["name"]["uz"] = "";
    WriteText(work / "manifest.json", manifest.dump());
    const auto built =
        Tool({"build", (work / "manifest.json").string(), (work / "out").string(), "--base-url", kBase});
    EXPECT_EQ(built.exitStatus, 1) << built.output;
    EXPECT_NE(built.output.find("booksData.json[0] \"Owl\" name.uz: is empty"), std::string::npos)
        << built.output;
    EXPECT_NE(built.output.find("nothing published: no catalogue was written"), std::string::npos)
        << built.output;
    // Status 1 after a build does not mean that a catalogue is there to use: when the check finds
    // a problem, booksData.json is not written.
    EXPECT_FALSE(fs::exists(work / "out" / "booksData.json"));
}

TEST_F(CliTest, ASecondBookIsAddedWithAddAndOtherwiseRefused) {
    const fs::path out = work / "out";
    ASSERT_EQ(
        Tool({"build", (work / "manifest.json").string(), out.string(), "--base-url", kBase}).exitStatus, 0);
    Json manifest = Json::parse(*engine::Files::ReadAllText((work / "manifest.json").string()));
    // A reference into manifest, so the edits below change the document that is dumped to
    // hare.json.
    Json& book = manifest["books"][0];
    // The Russian and Uzbek names stay those of the owl book. The two still count as different
    // books, as the refusal and the count of 2 below show.
    book["name"]["en"] = "Hare";
    book["icon"] = "hare.jpg";
    book["videos"] = {"hare_01.mp4"};
    WriteBytes(work / "hare.jpg", Icon(20, 20));
    fs::copy_file(Media::Get().tracks3, work / "hare_01.mp4");
    WriteText(work / "hare.json", manifest.dump());

    // The new manifest lacks "Owl", which the folder already holds. Without --add the build stops
    // rather than drop that book.
    const auto refused = Tool({"build", (work / "hare.json").string(), out.string(), "--base-url", kBase});
    EXPECT_EQ(refused.exitStatus, 2) << refused.output;
    EXPECT_NE(refused.output.find("would drop 1 book the manifest does not have: \"Owl\""), std::string::npos)
        << refused.output;
    // The refusal must come before the new book's files reach the folder, so a refused build
    // leaves no stray video.
    EXPECT_FALSE(fs::exists(out / "hare_01.mp4"));

    const auto added =
        Tool({"build", (work / "hare.json").string(), out.string(), "--base-url", kBase, "--add"});
    EXPECT_EQ(added.exitStatus, 0) << added.output;
    EXPECT_NE(added.output.find("2 books (1 kept, 1 from the manifest)"), std::string::npos) << added.output;
    const Json catalogue = Json::parse(*engine::Files::ReadAllText((out / "booksData.json").string()));
    // An assertion, since indexing a const JSON array past its end is undefined. The kept book
    // comes first and the added one after it.
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue[0]["name"]["en"], "Owl");
    EXPECT_EQ(catalogue[1]["name"]["en"], "Hare");
}

TEST_F(CliTest, WhatCannotBeReadOrBuiltExitsWithTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::string manifest = (work / "manifest.json").string();
    // The --link cases run on a folder without a catalogue and still expect the complaint about
    // the option, so options have to be checked before the catalogue is read.
    const Case cases[] = {
        {{"check", (work / "none").string()}, "is not a folder"},
        {{"check", work.string()}, "booksData.json"}, // a folder without a catalogue
        {{"build", manifest, (work / "out").string()}, "needs --base-url"},
        {{"build", manifest, (work / "out").string(), "--base-url", "ftp://x/"}, "no http:// or https://"},
        {{"build", manifest, (work / "out").string(), "--base-url", kBase, "--add", "--replace"}, "not both"},
        {{"build", (work / "none.json").string(), (work / "out").string(), "--base-url", kBase},
         "cannot read"},
        {{"sheets", work.string(), (work / "x.pdf").string()}, "cannot read"},
        {{"sheets", manifest, (work / "x.pdf").string()}, "refuses it"},
        {{"sheets", work.string(), (work / "x.pdf").string(), "--link", "ftp://books.example.org/"},
         "--link takes"},
        {{"sheets", work.string(), (work / "x.pdf").string(), "--link", "https://books.example.org/?v=x"},
         "--link takes"},
        {{"sheets", work.string(), (work / "x.pdf").string(), "--link"}, "--link needs"},
        {{"frobnicate"}, "unknown command"},
        {{}, "no command"},
    };
    for (const Case& c : cases) {
        const auto r = Tool(c.args);
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        // An expectation rather than an assertion, so one failing case does not hide the rest; the
        // joined arguments tell which case it was.
        EXPECT_EQ(r.exitStatus, 2) << line << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << line << "\n" << r.output;
    }
    // None of the failed builds above may have created the output folder.
    EXPECT_FALSE(fs::exists(work / "out"));
    // Asking for help succeeds with 0, while giving no command at all is an error with 2.
    const auto help = Tool({"help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.output.find("check DIR"), std::string::npos);
}

} // namespace
} // namespace publishtest

// The catalogue refresh asks for the catalogue only if it changed since the
// copy on the device (If-None-Match / If-Modified-Since from the copy's
// stored validators): a 304 keeps and reads the copy and counts as success.
// After a changed catalogue, icons on the device are asked about the same
// way; only missing or changed ones are fetched, after the usual question.

#include "CatalogueFixture.h"

#include <algorithm>

using namespace engine;

namespace {

// Runs the app against a loopback content server and checks what a second catalogue download asks
// for once a first one has filled the device. FirstPull() brings both sides into step; a test then
// alters the device files, the served files or the run of the app, and downloads again. Results
// are read from the server's own request lines through Answers(), and from the files, books and
// boxes the app ends up with. Those lines pile up for the whole test, so tests look at the last
// answer or compare totals.
class ConditionalRefreshTest : public CatalogueFixture {
  public:
    void SetUp() override {
        // The base call comes first: it checks that the servers started before their addresses go
        // into the catalogue.
        CatalogueFixture::SetUp();
        catalogue = CatalogueJson({{"Fox", content.Url("fox.jpg")}, {"Owl", content.Url("owl.jpg")}});
        content.Write("booksData.json", catalogue);
        content.Write("fox.jpg", JpegIcon(32, 32, 1));
        content.Write("owl.jpg", JpegIcon(32, 32, 2));
    }
    // The server's answers to `method` requests of `name`, as "status bytes".
    std::vector<std::string> Answers(const std::string& method, const std::string& name) const {
        std::vector<std::string> out;
        // The closing space makes the name match whole. A line "content-server: GET
        // /public/files/booksData.json 304 0" gives "304 0".
        const std::string prefix = "content-server: " + method + " /public/files/" + name + " ";
        for (const std::string& line : content.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    // A first pull that stores the catalogue and, after the question, its icons.
    void FirstPull() {
        Start();
        Pull();
        // Waits for the box rather than the task, because the icons come only after the click
        // below.
        MessageBox* box = WaitForBox("download_books_permission_title_text");
        ASSERT_NE(box, nullptr);
        h.Click(box->buttonTwo->GetNode());
        ASSERT_TRUE(RunUntil([&] { return dd->IsReady() && ReadDevice("owl.jpg").has_value(); }));
        h.Step();
    }

    // The exact text first served: its size is the expected byte count of a "200" answer, and the
    // device copy must equal it.
    std::string catalogue;
};

} // namespace

TEST_F(ConditionalRefreshTest, AnUnchangedCatalogueAnswersNotModifiedAndTheCopyIsRead) {
    FirstPull();
    ASSERT_EQ(Answers("GET", "booksData.json").back(), "200 " + std::to_string(catalogue.size()));
    // Clears the counts and the app's log, so the checks below see the second pull alone.
    // Answers() still includes the first pull.
    content->ResetRequestCounts();
    h.Log().Clear();

    ASSERT_TRUE(PullAndWait());
    h.Step();
    EXPECT_EQ(answers->back(), true) << "a 304 counts as success";
    EXPECT_EQ(Answers("GET", "booksData.json").back(), "304 0") << "the copy's validators were sent";
    EXPECT_TRUE(
        h.Log().Has(eLogLevel::Info, "The catalogue has not changed; the copy on the device is used"));
    EXPECT_EQ(ReadDevice("booksData.json"), catalogue);
    ASSERT_NE(dd->GetBooks(), nullptr);
    EXPECT_EQ(dd->GetBooks()->books.size(), 2u);
    EXPECT_NE(dd->GetBooks()->books[0]->GetIconTexture(), nullptr);
    EXPECT_TRUE(OpenBoxes().empty()) << "no icon question: the icons are there";
    EXPECT_EQ(content->RequestCount("fox.jpg") + content->RequestCount("owl.jpg"), 0u);
    EXPECT_FALSE(ReadDevice("booksDataDummy.json"));
}

TEST_F(ConditionalRefreshTest, AnUnchangedCatalogueWithAnIconMissingStillAsksForThatIcon) {
    FirstPull();
    // The catalogue copy stays, so the 304 below shows that an unchanged catalogue does not skip
    // the check for icons.
    std::filesystem::remove(h.DataFolder() / "owl.jpg");
    Pull();
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Answers("GET", "booksData.json").back(), "304 0");
    h.Click(box->buttonTwo->GetNode());
    ASSERT_TRUE(RunUntil([&] { return ReadDevice("owl.jpg").has_value() && dd->IsReady(); }));
    EXPECT_EQ(Answers("GET", "fox.jpg").size(), 1u) << "the icon it has is not fetched again";
}

TEST_F(ConditionalRefreshTest, AChangedCatalogueComesWholeAndOnlyTheChangedIconIsFetched) {
    FirstPull();
    // Kept for the wait below: owl.jpg is on the device throughout, so only a difference in its
    // bytes shows that the new one arrived.
    const auto oldOwl = ReadDevice("owl.jpg");
    const std::string changed =
        CatalogueJson({{"Fox", content.Url("fox.jpg")}, {"Owl", content.Url("owl.jpg"), "新"}});
    content.Write("booksData.json", changed);
    content.Write("owl.jpg", JpegIcon(48, 48, 7)); // a new picture under the same name
    content->ResetRequestCounts();

    Pull();
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr) << "a changed icon is fetched after the question too";
    EXPECT_EQ(Answers("GET", "booksData.json").back(), "200 " + std::to_string(changed.size()));
    EXPECT_EQ(Answers("HEAD", "fox.jpg").back(), "304 0") << "unchanged";
    h.Click(box->buttonTwo->GetNode());
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady() && ReadDevice("owl.jpg") != oldOwl; }));
    EXPECT_EQ(ReadDevice("booksData.json"), changed);
    EXPECT_TRUE(Answers("GET", "fox.jpg").size() == 1u) << "fetched once, at the first pull";
    // One GET at the first pull and one now.
    EXPECT_EQ(Answers("GET", "owl.jpg").size(), 2u);
    auto bytes = Files::ReadAllBytes((h.DataFolder() / "owl.jpg").string());
    ASSERT_TRUE(bytes);
    // The first picture was 32 wide, so 48 proves that the new one was stored.
    EXPECT_EQ(ImageCodec::DecodeImage(*bytes)->width, 48);
}

TEST_F(ConditionalRefreshTest, WithoutAReadableCopyTheCatalogueIsFetchedWhole) {
    // The order matters: the first round starts the app and stores the icons, and the second
    // damages the copy which the first fetched again. With both icons still there, PullAndWait()
    // needs no click.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a damaged copy" : "no copy");
        if (!damaged) {
            FirstPull();
            std::filesystem::remove(h.DataFolder() / "booksData.json");
        } else {
            PutOnDevice("booksData.json", "[{\"name\": ");
        }
        h.Log().Clear();
        ASSERT_TRUE(PullAndWait());
        EXPECT_EQ(answers->back(), true);
        EXPECT_EQ(Answers("GET", "booksData.json").back(), "200 " + std::to_string(catalogue.size()));
        EXPECT_EQ(ReadDevice("booksData.json"), catalogue);
        if (damaged) {
            EXPECT_TRUE(
                h.Log().Has(eLogLevel::Warning,
                            "The catalogue copy does not read as its stored version; it is fetched whole"));
        }
    }
}

TEST_F(ConditionalRefreshTest, TheStartUpRefreshOfAnUnchangedCatalogueAsksForNothingElse) {
    FirstPull();
    // The server outlives Restart() and keeps its lines, so the new run is measured as a
    // difference from these totals.
    const std::size_t getsBefore = Answers("GET", "booksData.json").size();
    const std::size_t headsBefore = Answers("HEAD", "booksData.json").size();
    Restart();
    Start();
    // Without this check, the wait below could pass before the start-up refresh had done anything.
    EXPECT_FALSE(dd->IsReady());
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    // The start costs no catalogue body: the server probe is a HEAD, and the
    // one conditional GET answers 304.
    const auto gets = Answers("GET", "booksData.json");
    ASSERT_EQ(gets.size(), getsBefore + 1);
    EXPECT_EQ(gets.back(), "304 0");
    EXPECT_EQ(Answers("HEAD", "booksData.json").size(), headsBefore + 1);
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_EQ(Answers("GET", "fox.jpg").size() + Answers("HEAD", "fox.jpg").size(), 2u)
        << "its size and its download at the first pull, nothing since";
    ASSERT_NE(dd->GetBooks(), nullptr);
    // The second book is Owl; its texture comes from the icon file that Restart() carried over.
    EXPECT_NE(dd->GetBooks()->books[1]->GetIconTexture(), nullptr);
}

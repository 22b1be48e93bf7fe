// Book icons: loaded from the device when there, otherwise fetched one by
// one after the reader agreed to the size, stored as JPEG and set on the
// catalogue records.

#include "CatalogueFixture.h"
#include "localization/LocalizationManager.h"

#include "engine/ui/Slider.h"

#include <chrono>
#include <set>

using namespace engine;
using namespace std::chrono_literals;

namespace {

class BookIconsTest : public CatalogueFixture {
  public:
    void SetUp() override {
        CatalogueFixture::SetUp();
        listener = DataDownloader::AllIconsFinishedDownloading.AddListener([this] { ++iconEvents; });
    }
    void TearDown() override { DataDownloader::AllIconsFinishedDownloading.RemoveListener(listener); }

    // Serves a catalogue of books "A", "B", ... with the given icon file names,
    // each icon a JPEG (or a PNG for names ending in .png).
    void ServeBooks(const std::vector<std::string>& icons, int side = 32, bool noise = false) {
        std::vector<TestBook> books;
        for (std::size_t i = 0; i < icons.size(); ++i) {
            const std::string& icon = icons[i];
            books.push_back({std::string(1, static_cast<char>('A' + i)), content.Url(icon)});
            const unsigned seed = static_cast<unsigned>(i + 1);
            if (icon.size() > 4 && icon.substr(icon.size() - 4) == ".png")
                content.Write(icon, PngIcon(side, side, seed));
            else
                content.Write(icon, JpegIcon(side, side, seed, noise, noise ? 95 : 75));
        }
        content.Write("booksData.json", CatalogueJson(books));
    }
    // Pulls, and gives the icon question once it shows.
    MessageBox* PullToQuestion() {
        Pull();
        return WaitForBox("download_books_permission_title_text");
    }
    // Confirms and runs until the icons are set (the event that says so),
    // noting every file line the panel showed.
    bool ConfirmAndWait(MessageBox* box) {
        const int before = iconEvents;
        h.Click(box->buttonTwo->GetNode());
        return RunUntil([&] {
            if (LoadingPanel* panel = app->panel.Get()) {
                const std::string line = panel->loadingText->GetText();
                if (!line.empty() && (fileLines.empty() || fileLines.back() != line))
                    fileLines.push_back(line);
                stopButtonShown = stopButtonShown || panel->btn->ActiveSelf();
            }
            return iconEvents > before;
        });
    }
    TexturePtr IconOf(std::size_t index) const {
        auto data = dd->GetBooks();
        return data && index < data->books.size() ? data->books[index]->GetIconTexture() : nullptr;
    }
    bool OnDevice(const std::string& name) const { return Files::IsFile((h.DataFolder() / name).string()); }
    std::vector<MessageBox*> BoxesTitled(const std::string& titleKey) const {
        std::vector<MessageBox*> out;
        for (Node* node : OpenBoxes())
            if (auto* box = node->GetComponent<MessageBox>(); box && box->titleText->GetText() == T(titleKey))
                out.push_back(box);
        return out;
    }

    ListenerId listener = 0;
    int iconEvents = 0;
    std::vector<std::string> fileLines;
    bool stopButtonShown = false;
};

struct SizeCase {
    const char* what;
    std::vector<std::string> icons;
    int side;
    bool noise;
    bool sizeShown;
};

class IconQuestionTest : public BookIconsTest, public ::testing::WithParamInterface<SizeCase> {};

const SizeCase kSizeCases[] = {
    {"BelowOneMegabyte", {"a.jpg", "b.jpg", "c.jpg"}, 64, false, false},
    {"OneMegabyteOrMore", {"a.jpg", "b.jpg", "c.jpg"}, 600, true, true},
    // The size query asks for a.jpg, which the server does not have.
    {"PngIconsHaveNoSize", {"a.png"}, 600, false, false},
};

} // namespace

TEST_P(IconQuestionTest, TheQuestionStatesTheTotalSizeFromOneMegabyte) {
    const SizeCase& c = GetParam();
    ServeBooks(c.icons, c.side, c.noise);
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    std::int64_t bytes = 0;
    for (const std::string& icon : c.icons)
        bytes += static_cast<std::int64_t>(std::filesystem::file_size(content.Root() / icon));
    const auto megabytes = static_cast<std::int32_t>(DataDownloader::ConvertBytesToMegabytes(bytes));
    EXPECT_EQ(megabytes > 0, c.sizeShown) << bytes << " bytes";
    const std::string expected =
        T("download_books_permission_message_text") + (c.sizeShown ? std::to_string(megabytes) + "MB" : "");
    EXPECT_TRUE(BoxShows(box, "download_books_permission_title_text", expected))
        << box->messageText->GetText();
    EXPECT_EQ(box->buttonText->GetText(), T("cancel_btn_text"));
    EXPECT_TRUE(box->buttonTwoObj->ActiveSelf());
    EXPECT_EQ(box->buttonTwoText->GetText(), T("confirm_btn_text"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Size is ready"));
    EXPECT_FALSE(app->loadingPanel); // the size query's panel is closed again
    EXPECT_TRUE(dd->IsReady());      // a pull leaves it as it was
    for (const std::string& icon : c.icons)
        EXPECT_EQ(content->RequestCount(icon), icon.ends_with(".png") ? 0u : 1u) << "only sizes were asked";
}

INSTANTIATE_TEST_SUITE_P(Cases, IconQuestionTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.what); });

// The progress panel's line for a cover: no file name, which means nothing to the reader.
std::string CoverLine(int index, int count) {
    return LocalizationManager::Instance()->GetLocalizedUIText("downloading_text") + " (" + std::to_string(index) +
           "/" + std::to_string(count) + ")";
}

TEST_F(BookIconsTest, ConfirmingFetchesEveryIconAnnouncedByItsIndexFromZero) {
    ServeBooks({"a.jpg", "b.jpg", "c.jpg"});
    content->SetFault("a.jpg", {.stall = 300ms});
    content->SetFault("c.jpg", {.stall = 300ms});
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    EXPECT_EQ(fileLines, (std::vector<std::string>{CoverLine(0, 3), CoverLine(1, 3), CoverLine(2, 3)}));
    EXPECT_FALSE(stopButtonShown);
    EXPECT_EQ(iconEvents, 1);
    EXPECT_FALSE(app->loadingPanel);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_NE(IconOf(i), nullptr) << i;
        EXPECT_EQ(IconOf(i)->Width(), 32);
    }
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        auto bytes = Files::ReadAllBytes((h.DataFolder() / name).string());
        ASSERT_TRUE(bytes) << name;
        EXPECT_EQ(ImageCodec::DetectFormat(*bytes), eImageFormat::Jpeg) << name;
        EXPECT_EQ(content->RequestCount(name), 2u) << "a size query and one download";
    }
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_TRUE(dd->CheckIfBooksLoadedAndSavedToDevice());
}

TEST_F(BookIconsTest, OnlyTheMissingIconIsFetchedAndItKeepsItsIndex) {
    ServeBooks({"a.jpg", "b.jpg", "c.jpg"});
    WriteDeviceFile(h, "a.jpg", JpegIcon(20, 20, 1));
    WriteDeviceFile(h, "b.jpg", JpegIcon(20, 20, 2));
    content->SetFault("c.jpg", {.stall = 300ms});
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    EXPECT_EQ(fileLines, std::vector<std::string>{CoverLine(2, 3)});
    EXPECT_EQ(content->RequestCount("a.jpg"), 0u);
    EXPECT_EQ(content->RequestCount("b.jpg"), 0u);
    EXPECT_EQ(IconOf(0)->Width(), 20); // from the device
    EXPECT_EQ(IconOf(2)->Width(), 32); // from the server
    EXPECT_EQ(iconEvents, 1);
}

TEST_F(BookIconsTest, CancellingLeavesTheAppNotReadyUntilALaterIconLoad) {
    ServeBooks({"a.jpg", "b.jpg"});
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonOne->GetNode());
    EXPECT_FALSE(dd->IsReady());
    RunIdle(0.3);
    EXPECT_FALSE(dd->IsReady());
    EXPECT_EQ(content->RequestCount("a.jpg"), 1u); // its size only
    EXPECT_FALSE(OnDevice("a.jpg"));
    EXPECT_EQ(iconEvents, 0);
    EXPECT_EQ(IconOf(0), nullptr);

    box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    EXPECT_TRUE(dd->IsReady());
    EXPECT_TRUE(OnDevice("a.jpg"));
    EXPECT_TRUE(OnDevice("b.jpg"));
    EXPECT_EQ(iconEvents, 1);
}

TEST_F(BookIconsTest, IconsOnTheDeviceNeedNoQuestionNoPanelAndNoEvent) {
    ServeBooks({"a.jpg", "b.jpg"});
    WriteDeviceFile(h, "a.jpg", JpegIcon(20, 10, 1));
    WriteDeviceFile(h, "b.jpg", JpegIcon(10, 20, 2));
    Start();
    bool panelSeen = false;
    auto handle = Pull();
    ASSERT_TRUE(RunUntil([&] {
        panelSeen = panelSeen || app->loadingPanel;
        return handle.IsDone();
    }));
    h.Step();
    EXPECT_TRUE(dd->IsReady());
    EXPECT_FALSE(panelSeen);
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_EQ(iconEvents, 0);
    EXPECT_EQ(IconOf(0)->Width(), 20);
    EXPECT_EQ(IconOf(1)->Width(), 10);
    EXPECT_EQ(content->RequestCount("a.jpg") + content->RequestCount("b.jpg"), 0u);
}

TEST_F(BookIconsTest, AnEmptyCatalogueEndsReadyWithNothingToDo) {
    content.Write("booksData.json", "[]");
    Start();
    ASSERT_TRUE(PullAndWait());
    h.Step();
    ASSERT_NE(dd->GetBooks(), nullptr);
    EXPECT_TRUE(dd->GetBooks()->books.empty());
    EXPECT_TRUE(dd->IsReady());
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_EQ(iconEvents, 0);
}

TEST_F(BookIconsTest, APngIconIsStoredAsJpegUnderItsJpgName) {
    content.Write("booksData.json", CatalogueJson({{"A", content.Url("a.png")}}));
    content.Write("a.png", PngIcon(50, 30, 1));
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    EXPECT_EQ(DeviceFileNames(h),
              (std::vector<std::string>{"a.jpg", "booksData.json", "booksDataDummy.json"}));
    auto bytes = Files::ReadAllBytes((h.DataFolder() / "a.jpg").string());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(ImageCodec::DetectFormat(*bytes), eImageFormat::Jpeg);
    auto image = ImageCodec::DecodeImage(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 50);
    EXPECT_EQ(image->height, 30);
    ASSERT_NE(IconOf(0), nullptr);
    EXPECT_EQ(IconOf(0)->Width(), 50);

    // The next icon load finds it on the device and asks nothing.
    ASSERT_TRUE(PullAndWait());
    h.Step();
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_EQ(content->RequestCount("a.png"), 1u);
}

namespace {

struct IconFaultCase {
    const char* what;
    std::function<void(BookIconsTest&)> arrange;
};

class IconFaultTest : public BookIconsTest, public ::testing::WithParamInterface<IconFaultCase> {};

const IconFaultCase kIconFaults[] = {
    {"Http404", [](BookIconsTest& t) { std::filesystem::remove(t.content.Root() / "b.jpg"); }},
    {"Http500", [](BookIconsTest& t) { t.content->SetFault("b.jpg", {.status = 500}); }},
    {"DroppedMidBody", [](BookIconsTest& t) { t.content->SetFault("b.jpg", {.dropAfterBytes = 100}); }},
    {"NotAnImage", [](BookIconsTest& t) { t.content.Write("b.jpg", std::string(3000, 'x')); }},
    {"BadContentLength", [](BookIconsTest& t) { t.content->SetFault("b.jpg", {.contentLengthText = "x1"}); }},
};

} // namespace

TEST_P(IconFaultTest, AFailedIconIsReportedAndTheOthersStillLoad) {
    ServeBooks({"a.jpg", "b.jpg", "c.jpg"});
    GetParam().arrange(*this);
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    h.Step();
    const auto errors = BoxesTitled("error");
    ASSERT_EQ(errors.size(), 1u);
    const std::string prefix = T("error") + " while loading book texture: ";
    const std::string message = errors[0]->messageText->GetText();
    EXPECT_TRUE(StartsWith(message, prefix)) << message;
    EXPECT_GT(message.size(), prefix.size()) << "the request's error text";
    EXPECT_EQ(errors[0]->buttonText->GetText(), T("ok"));
    EXPECT_FALSE(errors[0]->buttonTwoObj->ActiveSelf());
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "Failed to load book logo!!!"), 1u);
    EXPECT_NE(IconOf(0), nullptr);
    EXPECT_EQ(IconOf(1), nullptr);
    EXPECT_NE(IconOf(2), nullptr);
    EXPECT_TRUE(OnDevice("a.jpg"));
    EXPECT_FALSE(OnDevice("b.jpg"));
    EXPECT_TRUE(OnDevice("c.jpg"));
    EXPECT_TRUE(dd->IsReady());
    EXPECT_EQ(iconEvents, 1);
    EXPECT_FALSE(app->loadingPanel);
    h.Click(errors[0]->buttonOne->GetNode());
    EXPECT_TRUE(BoxesTitled("error").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, IconFaultTest, ::testing::ValuesIn(kIconFaults),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(BookIconsTest, AServerGoneBeforeTheAnswerFailsEveryIconAndStillEndsReady) {
    ServeBooks({"a.jpg", "b.jpg"});
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    content->Stop();
    ASSERT_TRUE(ConfirmAndWait(box));
    h.Step();
    EXPECT_EQ(BoxesTitled("error").size(), 2u);
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "Failed to load book logo!!!"), 2u);
    EXPECT_EQ(IconOf(0), nullptr);
    EXPECT_FALSE(OnDevice("a.jpg"));
    EXPECT_TRUE(dd->IsReady());
}

TEST_F(BookIconsTest, AnIconThatCannotBeSavedIsStillShownThisRun) {
    ServeBooks({"a.jpg", "b.jpg", "c.jpg"});
    std::filesystem::create_directories(h.DataFolder() / "b.jpg"); // where b.jpg should go
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    h.Step();
    const auto errors = BoxesTitled("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(StartsWith(errors[0]->messageText->GetText(), T("error") + " while saving file: "))
        << errors[0]->messageText->GetText();
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "Failed to load book logo!!!"), 1u);
    ASSERT_NE(IconOf(1), nullptr); // the downloaded texture, for this run
    EXPECT_EQ(IconOf(1)->Width(), 32);
    EXPECT_TRUE(std::filesystem::is_directory(h.DataFolder() / "b.jpg"));
    EXPECT_TRUE(OnDevice("a.jpg"));
    EXPECT_TRUE(OnDevice("c.jpg"));
    EXPECT_TRUE(dd->IsReady());
}

TEST_F(BookIconsTest, IconNamesThatAreNotPlainAreNeverWritten) {
    const std::string outside = "bc-outside-" + h.DataFolder().filename().string();
    content.Write("sub/a.png", PngIcon(16, 16, 1));
    content.Write("d.jpg", JpegIcon(16, 16, 4));
    content.Write("booksData.json", CatalogueJson({
                                        {"A", content.Url("sub/a.png")},              // a folder part
                                        {"B", content.Url("../" + outside + ".png")}, // leaves the folder
                                        {"C", ""},                                    // no icon at all
                                        {"D", content.Url("d.jpg")},
                                    }));
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    h.Step();
    const auto errors = BoxesTitled("error");
    ASSERT_EQ(errors.size(), 2u);
    std::set<std::string> kinds;
    for (MessageBox* e : errors) {
        const std::string m = e->messageText->GetText();
        if (StartsWith(m, T("error") + " while saving file: "))
            kinds.insert("save");
        else if (StartsWith(m, T("error") + " while loading book texture: "))
            kinds.insert("texture");
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"save", "texture"}));
    EXPECT_NE(IconOf(0), nullptr); // fetched, shown, not stored
    EXPECT_EQ(IconOf(1), nullptr);
    EXPECT_EQ(IconOf(2), nullptr); // nothing to fetch, no error
    EXPECT_NE(IconOf(3), nullptr);
    EXPECT_EQ(DeviceFileNames(h),
              (std::vector<std::string>{"booksData.json", "booksDataDummy.json", "d.jpg"}));
    EXPECT_FALSE(std::filesystem::exists(h.DataFolder() / "sub"));
    EXPECT_FALSE(std::filesystem::exists(h.DataFolder().parent_path() / (outside + ".jpg")));
    EXPECT_TRUE(dd->IsReady());
}

TEST_F(BookIconsTest, IconsOfAnOlderCatalogueAreAppliedOnlyWithinTheNewOne) {
    ServeBooks({"a.jpg", "b.jpg", "c.jpg"});
    content->SetFault("c.jpg", {.stall = 1500ms});
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonTwo->GetNode());
    // While c.jpg is on its way, a shorter catalogue replaces the long one.
    ASSERT_TRUE(RunUntil([&] { return OnDevice("b.jpg"); }));
    content.Write("booksData.json", CatalogueJson({{"A", content.Url("a.jpg")}}));
    ASSERT_TRUE(PullAndWait());
    ASSERT_EQ(dd->GetBooks()->books.size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return OnDevice("c.jpg") && !app->loadingPanel; }));
    RunIdle(0.2);
    EXPECT_TRUE(dd->IsReady());
    EXPECT_EQ(dd->GetBooks()->books.size(), 1u);
    EXPECT_NE(IconOf(0), nullptr);
}

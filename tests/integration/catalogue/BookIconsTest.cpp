// Book icons: loaded from the device when there, otherwise fetched one by
// one after the reader agreed to the size, stored as JPEG and set on the
// catalogue records.

#include "CatalogueFixture.h"
#include "localization/LocalizationManager.h"

#include "engine/net/NetworkMonitor.h"
#include "engine/ui/Slider.h"

#include <chrono>
#include <set>

using namespace engine;
using namespace std::chrono_literals;

namespace {

// Drives the icon step as a reader would. A test serves books, places any device files, calls
// Start, then PullToQuestion to reach the size question and ConfirmAndWait to answer it. What
// happened is read from iconEvents, fileLines and IconOf.
class BookIconsTest : public CatalogueFixture {
  public:
    void SetUp() override {
        CatalogueFixture::SetUp();
        // Counts how often the end of an icon load is announced. ConfirmAndWait waits on this
        // count, and several tests check that it stays at zero when nothing was downloaded.
        listener = DataDownloader::AllIconsFinishedDownloading.AddListener([this] { ++iconEvents; });
    }
    // The event is static and outlives the test object, while the listener holds a pointer to that
    // object. Left in place, it would be called on a destroyed fixture by a later test.
    void TearDown() override { DataDownloader::AllIconsFinishedDownloading.RemoveListener(listener); }

    // Serves a catalogue of books "A", "B", ... with the given icon file names,
    // each icon a JPEG (or a PNG for names ending in .png).
    void ServeBooks(const std::vector<std::string>& icons, int side = 32, bool noise = false) {
        std::vector<TestBook> books;
        for (std::size_t i = 0; i < icons.size(); ++i) {
            const std::string& icon = icons[i];
            // The title is one letter counted from the index, so index 0 gives "A" and index 2
            // gives "C".
            books.push_back({std::string(1, static_cast<char>('A' + i)), content.Url(icon)});
            const unsigned seed = static_cast<unsigned>(i + 1);
            // The length test keeps the subtraction from wrapping below zero for names shorter
            // than the ending.
            if (icon.size() > 4 && icon.substr(icon.size() - 4) == ".png")
                content.Write(icon, PngIcon(side, side, seed));
            else
                content.Write(icon, JpegIcon(side, side, seed, noise, noise ? 95 : 75));
        }
        content.Write("booksData.json", CatalogueJson(books));
    }
    // Pulls, and gives the icon question once it shows.
    MessageBox* PullToQuestion() {
        // The pull is started and not waited for. Callers assert that the returned box is not null
        // before they use it.
        Pull();
        return WaitForBox("download_books_permission_title_text");
    }
    // Confirms and runs until the icons are set (the event that says so),
    // noting every file line the panel showed.
    bool ConfirmAndWait(MessageBox* box) {
        // Taken before the click, so that an event raised during the click still counts. It also
        // makes the method usable again later in a test, when iconEvents is no longer zero.
        const int before = iconEvents;
        h.Click(box->buttonTwo->GetNode());
        return RunUntil([&] {
            if (LoadingPanel* panel = app->panel.Get()) {
                // The same line stays up over many polls, so it is stored just when it differs
                // from the last one. A line is noticed if it is up at the moment of a poll, which
                // is why some tests stall a transfer to keep it there longer.
                const std::string line = panel->loadingText->GetText();
                if (!line.empty() && (fileLines.empty() || fileLines.back() != line))
                    fileLines.push_back(line);
                // Once seen, the button stays noted, even if a later poll finds it hidden.
                stopButtonShown = stopButtonShown || panel->btn->ActiveSelf();
            }
            return iconEvents > before;
        });
    }
    // Gives null for a missing catalogue, for an index past its end and for a book without a
    // texture alike. A test that has to tell these apart checks GetBooks as well.
    TexturePtr IconOf(std::size_t index) const {
        auto data = dd->GetBooks();
        return data && index < data->books.size() ? data->books[index]->GetIconTexture() : nullptr;
    }
    bool OnDevice(const std::string& name) const { return Files::IsFile((h.DataFolder() / name).string()); }
    // Compares the title on screen with the localized text of the key, so it finds boxes written
    // in the language that T uses at the time of the call.
    std::vector<MessageBox*> BoxesTitled(const std::string& titleKey) const {
        std::vector<MessageBox*> out;
        for (Node* node : OpenBoxes())
            if (auto* box = node->GetComponent<MessageBox>(); box && box->titleText->GetText() == T(titleKey))
                out.push_back(box);
        return out;
    }

    ListenerId listener = 0;
    int iconEvents = 0;
    // Collected over the whole test: a second ConfirmAndWait adds to the lines of the first.
    std::vector<std::string> fileLines;
    bool stopButtonShown = false;
};

struct SizeCase {
    const char* what;
    std::vector<std::string> icons;
    int side;
    bool noise;
    bool sizeShown; // in whole megabytes
};

class IconQuestionTest : public BookIconsTest, public ::testing::WithParamInterface<SizeCase> {};

const SizeCase kSizeCases[] = {
    {"BelowOneMegabyte", {"a.jpg", "b.jpg", "c.jpg"}, 64, false, false},
    {"OneMegabyteOrMore", {"a.jpg", "b.jpg", "c.jpg"}, 600, true, true},
    // The size query asks for the served name, a.png, not the stored a.jpg.
    {"PngIconsAreAskedByTheirServedName", {"a.png", "b.png"}, 600, false, false},
};

} // namespace

TEST_P(IconQuestionTest, TheQuestionStatesTheTotalSize) {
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
    // Whole megabytes as the box appends them; below one, in kilobytes.
    const std::string expected =
        T("download_books_permission_message_text") +
        (c.sizeShown ? std::to_string(megabytes) + "MB" : std::to_string((bytes + 1023) / 1024) + " KB");
    EXPECT_TRUE(BoxShows(box, "download_books_permission_title_text", expected))
        << box->messageText->GetText();
    EXPECT_EQ(box->buttonText->GetText(), T("cancel_btn_text"));
    EXPECT_TRUE(box->buttonTwoObj->ActiveSelf());
    EXPECT_EQ(box->buttonTwoText->GetText(), T("confirm_btn_text"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Size is ready"));
    EXPECT_FALSE(app->loadingPanel); // the size query's panel is closed again
    EXPECT_TRUE(dd->IsReady());      // a pull leaves it as it was
    for (const std::string& icon : c.icons)
        EXPECT_EQ(content->RequestCount(icon), 1u) << "only sizes were asked";
}

INSTANTIATE_TEST_SUITE_P(Cases, IconQuestionTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.what); });

// The progress panel's line for a cover: no file name, which means nothing to the reader.
std::string CoverLine(int index, int count) {
    // The index is printed as given, from zero: CoverLine(0, 3) ends in "(0/3)", and the last of
    // three covers shows "(2/3)".
    return LocalizationManager::Instance()->GetLocalizedUIText("downloading_text") + " (" +
           std::to_string(index) + "/" + std::to_string(count) + ")";
}

TEST_F(BookIconsTest, ConfirmingFetchesEveryIconAnnouncedByItsIndexFromZero) {
    ServeBooks({"a.jpg", "b.jpg", "c.jpg"});
    // The stalls keep the first and the last line on the panel long enough to be polled.
    content->SetFault("a.jpg", {.stall = 300ms});
    content->SetFault("c.jpg", {.stall = 300ms});
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    // Compares the whole list, so a skipped cover, a repeated one or a changed order fails the
    // test.
    EXPECT_EQ(fileLines, (std::vector<std::string>{CoverLine(0, 3), CoverLine(1, 3), CoverLine(2, 3)}));
    EXPECT_FALSE(stopButtonShown);
    // One event for the whole load, not one for each of the three icons.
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
    // Device icons are 20 pixels wide and served ones 32, so the width of a texture tells where it
    // came from.
    PutOnDevice("a.jpg", JpegIcon(20, 20, 1));
    PutOnDevice("b.jpg", JpegIcon(20, 20, 2));
    content->SetFault("c.jpg", {.stall = 300ms});
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    // The numbers are the book's place in the catalogue, not its place among the missing icons:
    // the one missing cover shows "(2/3)" and not "(0/1)".
    EXPECT_EQ(fileLines, std::vector<std::string>{CoverLine(2, 3)});
    EXPECT_EQ(content->RequestCount("a.jpg"), 0u);
    EXPECT_EQ(content->RequestCount("b.jpg"), 0u);
    EXPECT_EQ(IconOf(0)->Width(), 20); // from the device
    EXPECT_EQ(IconOf(2)->Width(), 32); // from the server
    EXPECT_EQ(iconEvents, 1);
}

TEST_F(BookIconsTest, CancellingFetchesNothingAndTheNextPullAsksAgain) {
    ServeBooks({"a.jpg", "b.jpg"});
    PutOnDevice("a.jpg", JpegIcon(20, 20, 1));
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonOne->GetNode());
    // Nothing is left to wait for: the book list does not wait on a question
    // the reader has answered.
    EXPECT_TRUE(dd->IsReady());
    // Gives a download that was started in spite of the answer time to show up in the checks
    // below.
    RunIdle(0.3);
    EXPECT_TRUE(dd->IsReady());
    EXPECT_EQ(content->RequestCount("b.jpg"), 1u); // its size only
    EXPECT_FALSE(OnDevice("b.jpg"));
    // Cancelling raises no event, so ConfirmAndWait would wait in vain here. The test steps the
    // app itself instead.
    EXPECT_EQ(iconEvents, 0);
    ASSERT_NE(IconOf(0), nullptr); // the icon on the device is shown all the same
    EXPECT_EQ(IconOf(0)->Width(), 20);
    EXPECT_EQ(IconOf(1), nullptr);
    EXPECT_EQ(content->RequestCount("a.jpg"), 0u);

    // The refusal is not remembered: the icon is still missing, so the next pull comes to the same
    // question.
    box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    EXPECT_TRUE(dd->IsReady());
    // Just b.jpg is announced, with its catalogue index 1 of 2, because a.jpg was on the device
    // from the start.
    EXPECT_EQ(fileLines, std::vector<std::string>{CoverLine(1, 2)});
    EXPECT_TRUE(OnDevice("b.jpg"));
    EXPECT_EQ(iconEvents, 1);
}

TEST_F(BookIconsTest, IconsOnTheDeviceNeedNoQuestionNoPanelAndNoEvent) {
    ServeBooks({"a.jpg", "b.jpg"});
    PutOnDevice("a.jpg", JpegIcon(20, 10, 1));
    // The two pictures have different widths, 20 and 10, so icons set on the wrong books would be
    // noticed.
    PutOnDevice("b.jpg", JpegIcon(10, 20, 2));
    Start();
    bool panelSeen = false;
    auto handle = Pull();
    // Waits on the pull itself, because without a download no icon event comes. The panel is
    // looked at in each poll, since one that opened and closed again would be gone by the end.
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
    // An empty catalogue never comes from the server (it would not replace
    // the copy), but a copy on the device may hold one.
    PutOnDevice("booksData.json", "[]");
    // With the server's catalogue unavailable, the pull has to fall back on the empty copy on the
    // device.
    content->SetFault("booksData.json", {.status = 404});
    Start();
    ASSERT_TRUE(PullAndWait());
    h.Step();
    // An empty catalogue is still a catalogue: the record exists and its list is empty, which
    // differs from having read none.
    ASSERT_NE(dd->GetBooks(), nullptr);
    EXPECT_TRUE(dd->GetBooks()->books.empty());
    EXPECT_TRUE(dd->IsReady());
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_EQ(iconEvents, 0);
}

TEST_F(BookIconsTest, APngIconIsStoredAsJpegUnderItsJpgName) {
    content.Write("booksData.json", CatalogueJson({{"A", content.Url("a.png")}}));
    // The sides differ, so a picture turned or stretched on its way to JPEG would show in the
    // sizes checked below.
    content.Write("a.png", PngIcon(50, 30, 1));
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    // The versions of the copies are kept beside them.
    EXPECT_EQ(DeviceFileNames(), (std::vector<std::string>{".validators.json", "a.jpg", "booksData.json"}));
    // The name alone proves nothing, as PNG bytes could sit under a .jpg name. The format is
    // therefore read from the bytes.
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
    // The lookup has to use the stored name a.jpg. A search for the served a.png would find
    // nothing on the device and ask again.
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_EQ(content->RequestCount("a.png"), 2u); // its size and its one download
}

namespace {

// One way for b.jpg to fail. The arrange function runs after ServeBooks has written the good
// files, so it can remove, replace or disturb one of them, and before Start.
struct IconFaultCase {
    const char* what;
    std::function<void(BookIconsTest&)> arrange;
};

class IconFaultTest : public BookIconsTest, public ::testing::WithParamInterface<IconFaultCase> {};

// The faults all strike the middle icon, so one icon before it and one after it show that the load
// carries on. NotAnImage differs from the rest: its bytes arrive whole and fail at decoding.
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
    const std::string prefix = IconsNotLoaded(1);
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
    // One box for the pull, naming how many covers failed.
    const auto errors = BoxesTitled("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(StartsWith(errors[0]->messageText->GetText(), IconsNotLoaded(2)))
        << errors[0]->messageText->GetText();
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "Failed to load book logo!!!"), 2u);
    EXPECT_EQ(IconOf(0), nullptr);
    EXPECT_FALSE(OnDevice("a.jpg"));
    EXPECT_TRUE(dd->IsReady());
}

TEST_F(BookIconsTest, AnIconThatCannotBeSavedIsStillShownThisRun) {
    ServeBooks({"a.jpg", "b.jpg", "c.jpg"});
    // A directory that already has the icon's name makes the write fail while the download and the
    // decoding still succeed.
    std::filesystem::create_directories(h.DataFolder() / "b.jpg"); // where b.jpg should go
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    h.Step();
    const auto errors = BoxesTitled("error");
    ASSERT_EQ(errors.size(), 1u);
    // The box names the step that failed, saving rather than loading, although the log line is the
    // same as for an icon that could not be fetched.
    EXPECT_TRUE(StartsWith(errors[0]->messageText->GetText(), ErrorWhile("saving file")))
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
        if (StartsWith(m, ErrorWhile("saving file")))
            kinds.insert("save");
        else if (StartsWith(m, IconsNotLoaded(1)))
            kinds.insert("texture");
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"save", "texture"}));
    EXPECT_NE(IconOf(0), nullptr); // fetched, shown, not stored
    EXPECT_EQ(IconOf(1), nullptr);
    EXPECT_EQ(IconOf(2), nullptr); // nothing to fetch, no error
    EXPECT_NE(IconOf(3), nullptr);
    EXPECT_EQ(DeviceFileNames(), (std::vector<std::string>{".validators.json", "booksData.json", "d.jpg"}));
    EXPECT_FALSE(std::filesystem::exists(h.DataFolder() / "sub"));
    EXPECT_FALSE(std::filesystem::exists(h.DataFolder().parent_path() / (outside + ".jpg")));
    EXPECT_TRUE(dd->IsReady());
}

TEST_F(BookIconsTest, IconsOfAnOlderCatalogueAreAppliedOnlyWithinTheNewOne) {
    ServeBooks({"a.jpg", "b.jpg", "c.jpg"});
    // Long enough for the second pull to finish while this icon of the first catalogue is still on
    // its way.
    content->SetFault("c.jpg", {.stall = 1500ms});
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonTwo->GetNode());
    // While c.jpg is on its way, a shorter catalogue replaces the long one.
    ASSERT_TRUE(RunUntil([&] { return OnDevice("b.jpg"); }));
    // The new catalogue uses a.jpg, which is on the device by now, so the second pull needs no
    // question and can run to its end.
    content.Write("booksData.json", CatalogueJson({{"A", content.Url("a.jpg")}}));
    ASSERT_TRUE(PullAndWait());
    ASSERT_EQ(dd->GetBooks()->books.size(), 1u);
    // Waits until the older load is over. Its c.jpg belongs to index 2, while the catalogue now
    // holds one book, so applying it without a range check would reach past the end of the list.
    ASSERT_TRUE(RunUntil([&] { return OnDevice("c.jpg") && !app->loadingPanel; }));
    RunIdle(0.2);
    EXPECT_TRUE(dd->IsReady());
    EXPECT_EQ(dd->GetBooks()->books.size(), 1u);
    EXPECT_NE(IconOf(0), nullptr);
}

namespace {

// The CRC-32 that PNG puts at the end of each chunk, worked out bit by bit. It starts from all
// ones and is inverted at the end.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The mask is 0 minus the lowest bit: all ones when the bit is set, zero when it is not.
        // The polynomial is thus mixed in for set bits without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the highest byte first, as PNG requires, with shifts of 24, 16, 8 and 0. The value 20000
// becomes 00 00 4E 20. The caller makes sure that four bytes exist from the given offset.
void PutBigEndian32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A small PNG whose header (with a valid checksum) declares `side` x `side`.
std::vector<std::uint8_t> PngDeclaring(std::uint32_t side) {
    // The pixel data stays that of an 8 x 8 picture. Just the declared size grows, so the file is
    // tiny while decoding it as declared would need a huge buffer.
    auto png = PngIcon(8, 8, 1);
    PutBigEndian32(png, 16, side); // IHDR width, then height
    PutBigEndian32(png, 20, side);
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored right after them at 29. It has to be worked out after both sides are changed, or the
    // header would be refused as damaged instead of too large.
    PutBigEndian32(png, 29, Crc32(png.data() + 12, 17));
    return png;
}

// A small JPEG whose frame header declares `side` x `side`.
std::vector<std::uint8_t> JpegDeclaring(std::uint16_t side) {
    auto jpeg = JpegIcon(16, 16, 1);
    // Starts behind the two-byte start marker and looks for a baseline (C0) or progressive (C2)
    // frame header. The bound keeps the last write, at i + 8, inside the data.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // Behind the marker come two length bytes and one precision byte, so the height is at
            // i + 5 and the width at i + 7, high byte first. A side of 16384 is written as 40 00.
            jpeg[i + 5] = static_cast<std::uint8_t>(side >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(side);
            jpeg[i + 7] = static_cast<std::uint8_t>(side >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(side);
            break;
        }
    return jpeg;
}

// A file and the size it claims, as the error text is expected to print it.
struct OversizeCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* declared;
};

class OversizeIconTest : public BookIconsTest, public ::testing::WithParamInterface<OversizeCase> {};

} // namespace

// A picture's header is judged before any pixel is allocated: the icon then
// fails like any other, and the books around it are not held up.
TEST_P(OversizeIconTest, AnIconDeclaringMoreThan4096PixelsASideIsRefusedUnread) {
    const OversizeCase& c = GetParam();
    ServeBooks({"a.jpg", "b.jpg", "c.jpg"});
    content.Write("b.jpg", c.bytes);
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    h.Step();
    const auto errors = BoxesTitled("error");
    ASSERT_EQ(errors.size(), 1u);
    const std::string message = errors[0]->messageText->GetText();
    EXPECT_TRUE(StartsWith(message, IconsNotLoaded(1))) << message;
    EXPECT_NE(
        message.find(std::string("declares ") + c.declared + " pixels, more than the 4096 x 4096 allowed"),
        std::string::npos)
        << message;
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "Failed to load book logo!!!"), 1u);
    EXPECT_NE(IconOf(0), nullptr);
    EXPECT_EQ(IconOf(1), nullptr);
    EXPECT_NE(IconOf(2), nullptr);
    EXPECT_FALSE(OnDevice("b.jpg"));
    EXPECT_TRUE(dd->IsReady());
}

// The limit is tested closely by 4097, one pixel more than is allowed. The JPEG case goes through
// a different header than the PNG ones.
INSTANTIATE_TEST_SUITE_P(Cases, OversizeIconTest,
                         ::testing::Values(OversizeCase{"Png", PngDeclaring(20000), "20000 x 20000"},
                                           OversizeCase{"PngJustOver", PngDeclaring(4097), "4097 x 4097"},
                                           OversizeCase{"Jpeg", JpegDeclaring(16384), "16384 x 16384"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(BookIconsTest, IconsAreStoredAndShownAtMostAtTheCardsSize) {
    content.Write("booksData.json", CatalogueJson({{"Wide", content.Url("wide.png")},
                                                   {"Tall", content.Url("tall.jpg")},
                                                   {"Small", content.Url("small.jpg")}}));
    content.Write("wide.png", PngIcon(1000, 500, 1));
    content.Write("tall.jpg", JpegIcon(600, 1800, 2));
    content.Write("small.jpg", JpegIcon(100, 60, 3));
    Start();
    // The sizes expected below are worked out from this 272 x 312 box. If the card's size changes,
    // the test stops here instead of failing on the numbers.
    ASSERT_EQ(dd->iconWidth, 272);
    ASSERT_EQ(dd->iconHeight, 312);
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    // The smaller of the two ratios decides. For 1000 x 500 it is 272/1000, which gives 272 x 136.
    // For 600 x 1800 it is 312/1800, which gives 104 x 312. For 100 x 60 both ratios are above 1,
    // so the picture keeps its size.
    struct Expected {
        const char* file;
        int width, height;
    };
    // The aspect ratio kept; never enlarged.
    const Expected expected[] = {{"wide.jpg", 272, 136}, {"tall.jpg", 104, 312}, {"small.jpg", 100, 60}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].file);
        auto bytes = Files::ReadAllBytes((h.DataFolder() / expected[i].file).string());
        ASSERT_TRUE(bytes);
        // The stored file and the texture are checked separately, because either could be scaled
        // down without the other.
        const auto stored = ImageCodec::ReadSize(*bytes);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->width, expected[i].width);
        EXPECT_EQ(stored->height, expected[i].height);
        ASSERT_NE(IconOf(i), nullptr);
        EXPECT_EQ(IconOf(i)->Width(), expected[i].width);
        EXPECT_EQ(IconOf(i)->Height(), expected[i].height);
    }
}

namespace {

struct DamagedCase {
    const char* what;
    std::vector<std::uint8_t> onDevice;
};

class DamagedIconTest : public BookIconsTest, public ::testing::WithParamInterface<DamagedCase> {};

// Takes the smaller of the two lengths, since resize would otherwise lengthen short data with zero
// bytes. The copy is changed, not the caller's bytes.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

} // namespace

// An icon file on the device that does not decode (damaged, or a huge
// picture an older version stored) is missing: asked about and fetched again.
TEST_P(DamagedIconTest, ADamagedIconOnTheDeviceIsFetchedAgain) {
    ServeBooks({"a.jpg", "b.jpg"});
    // The name is right and the file exists, so a lookup by name alone would accept it. Decoding
    // is what has to find the damage.
    PutOnDevice("a.jpg", GetParam().onDevice);
    PutOnDevice("b.jpg", JpegIcon(20, 20, 2));
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr) << "the damaged icon counts as missing";
    EXPECT_TRUE(
        h.Log().Has(eLogLevel::Warning, "The icon on the device does not decode and counts as missing: " +
                                            Files::PathJoin(DataDownloader::GetPathBasedOnOS(), "a.jpg")));
    EXPECT_EQ(IconOf(0), nullptr);
    ASSERT_NE(IconOf(1), nullptr); // shown while the question is open
    ASSERT_TRUE(ConfirmAndWait(box));
    // The intact b.jpg is left alone: the one line shown is for index 0 of 2.
    EXPECT_EQ(fileLines, std::vector<std::string>{CoverLine(0, 2)});
    ASSERT_NE(IconOf(0), nullptr);
    // The served icon is 32 pixels wide, so this is the new picture and not anything saved from
    // the damaged file.
    EXPECT_EQ(IconOf(0)->Width(), 32);
    auto bytes = Files::ReadAllBytes((h.DataFolder() / "a.jpg").string());
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(ImageCodec::DecodeImage(*bytes));
    // Now whole: the next icon step asks nothing.
    ASSERT_TRUE(PullAndWait());
    h.Step();
    EXPECT_TRUE(BoxesTitled("download_books_permission_title_text").empty());
    // One size query and one download. A higher count would mean that the repaired file was again
    // taken for missing.
    EXPECT_EQ(content->RequestCount("a.jpg"), 2u);
}

// The cut PNG keeps its first 60 bytes, which hold the signature and the whole 33-byte header
// part, so its size can still be read but its pixels are incomplete. The huge picture has a valid
// header and is refused for its declared 8000 x 8000.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedIconTest,
    ::testing::Values(DamagedCase{"NotAnImage", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'}},
                      DamagedCase{"CutPng", Cut(PngIcon(64, 64, 5), 60)}, DamagedCase{"Empty", {}},
                      DamagedCase{"HugePicture", PngDeclaring(8000)}),
    [](const auto& info) { return std::string(info.param.what); });

// Forty books share two icon files: each file is asked for, fetched, stored
// and decoded once, and its one texture is shared by every book that uses it.
TEST_F(BookIconsTest, AnIconFileSharedByManyBooksIsHandledOnce) {
    std::vector<TestBook> books;
    for (int i = 0; i < 40; ++i)
        books.push_back({"Book " + std::to_string(i), content.Url(i % 2 ? "odd.png" : "even.jpg")});
    content.Write("booksData.json", CatalogueJson(books));
    content.Write("odd.png", PngIcon(40, 40, 1));
    content.Write("even.jpg", JpegIcon(40, 40, 2));
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    // One size query per file, not one for each of the twenty books that use it. Otherwise the
    // same bytes would also be summed many times in the question.
    EXPECT_EQ(content->RequestCount("odd.png"), 1u);
    EXPECT_EQ(content->RequestCount("even.jpg"), 1u);
    ASSERT_TRUE(ConfirmAndWait(box));
    // A file is announced by the first book that uses it, 0 for even.jpg and 1 for odd.png. The
    // total is the number of books, 40, not the number of files.
    EXPECT_EQ(fileLines, (std::vector<std::string>{CoverLine(0, 40), CoverLine(1, 40)}));
    EXPECT_EQ(content->RequestCount("odd.png"), 2u);
    EXPECT_EQ(content->RequestCount("even.jpg"), 2u);
    for (std::size_t i = 0; i < 40; ++i) {
        ASSERT_NE(IconOf(i), nullptr) << i;
        // Compares addresses, so equal copies do not pass: the books must hold the very same
        // texture object. Book 7, for example, is compared with book 1.
        EXPECT_EQ(IconOf(i).get(), IconOf(i % 2).get()) << i;
    }
    // Without this, one texture set on all forty books would pass the loop above.
    EXPECT_NE(IconOf(0).get(), IconOf(1).get());
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "Failed to load book logo!!!"), 0u);

    // A second icon load, in another language whose books use the same
    // files, keeps sharing the same texture per file.
    const engine::Texture* even = IconOf(0).get();
    // Kept just to compare addresses after the next load.
    const engine::Texture* odd = IconOf(1).get();
    loc->SelectLanguage(4);
    ASSERT_TRUE(PullAndWait());
    for (std::size_t i = 0; i < 40; ++i)
        EXPECT_EQ(IconOf(i).get(), i % 2 ? odd : even) << i;
    // Still 2 after the second load, so the file was taken from what is already there without
    // another query.
    EXPECT_EQ(content->RequestCount("odd.png"), 2u);
}

TEST_F(BookIconsTest, ASharedIconThatFailsIsReportedOnce) {
    std::vector<TestBook> books;
    // Books 0, 3, 6 and 9 use the bad file, so four books share the one failure.
    for (int i = 0; i < 12; ++i)
        books.push_back({"Book " + std::to_string(i), content.Url(i % 3 ? "good.jpg" : "bad.jpg")});
    content.Write("booksData.json", CatalogueJson(books));
    content.Write("good.jpg", JpegIcon(40, 40, 1));
    content.Write("bad.jpg", JpegIcon(40, 40, 2));
    content->SetFault("bad.jpg", {.status = 500, .afterRequests = 1}); // its size answers, its download fails
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    h.Step();
    EXPECT_EQ(BoxesTitled("error").size(), 1u);
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "Failed to load book logo!!!"), 1u);
    // The size query and one failed download. The other three books that share the file do not
    // cause further attempts.
    EXPECT_EQ(content->RequestCount("bad.jpg"), 2u);
    // The books with the bad file stay without an icon, and the eight others have theirs.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(IconOf(i) != nullptr, i % 3 != 0) << i;
}

// One size query that fails leaves its file out of the sum; the others count.
TEST_F(BookIconsTest, TheQuestionSumsTheSizesThatAnswered) {
    ServeBooks({"a.jpg", "b.jpg", "c.jpg"}, 900, true);
    content->SetFault("b.jpg", {.status = 500});
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    const std::int64_t bytes =
        static_cast<std::int64_t>(std::filesystem::file_size(content.Root() / "a.jpg") +
                                  std::filesystem::file_size(content.Root() / "c.jpg"));
    const auto megabytes = static_cast<std::int32_t>(DataDownloader::ConvertBytesToMegabytes(bytes));
    ASSERT_GT(megabytes, 0) << bytes << " bytes: the test needs a size in megabytes";
    // One size is missing: what is known is the least it takes.
    EXPECT_TRUE(BoxShows(box, "download_books_permission_title_text",
                         T("download_books_permission_message_text") + "at least " +
                             std::to_string(bytes >> 20) + " MB"))
        << box->messageText->GetText();
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Info, "Error While Getting Length: "));
    EXPECT_EQ(content->RequestCount("c.jpg"), 1u) << "the query after the failed one was still sent";
}

// A server that never answers an icon: its size query ends after its
// time-out (3 s in the app) and its download after the stall time-out
// (10 s); the icon then counts as failed and the panel closes. Short
// time-outs here; bench/Timeouts measures the real ones.
TEST_F(BookIconsTest, IconTransfersThatNeverAnswerEnd) {
    ServeBooks({"a.jpg", "b.jpg"});
    content->SetFault("b.jpg", {.stall = 60s});
    Start();
    EXPECT_EQ(dd->iconSizeQueryTimeout, 3.0);
    EXPECT_EQ(dd->iconStallTimeout, 10.0);
    dd->iconSizeQueryTimeout = 0.2;
    dd->iconStallTimeout = 0.3;
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr) << "the size query never ended";
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Info, "Error While Getting Length: "));
    ASSERT_TRUE(ConfirmAndWait(box)) << "the icon download never ended";
    h.Step();
    EXPECT_FALSE(app->loadingPanel);
    const auto errors = BoxesTitled("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(StartsWith(errors[0]->messageText->GetText(), IconsNotLoaded(1)));
    EXPECT_NE(IconOf(0), nullptr);
    EXPECT_EQ(IconOf(1), nullptr);
    EXPECT_TRUE(dd->IsReady());
}

// Every icon of a pull failing makes one box, in the reader's language, that
// says how many covers are missing; the transfer's own text follows it.
TEST_F(BookIconsTest, FailingIconsMakeOneBoxInTheReadersLanguage) {
    SystemInfo::SetLanguageOverride(eSystemLanguage::Russian);
    ServeBooks({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    for (const char* icon : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        std::filesystem::remove(content.Root() / icon);
    Start();
    ASSERT_EQ(loc->CurrentLanguage(), Language::Russian);
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    h.Step();
    const auto errors = BoxesTitled("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->messageText->GetText(), IconsNotLoaded(5) + "HTTP/1.1 404 Not Found");
    EXPECT_NE(IconsNotLoaded(5).find("5"), std::string::npos);
    EXPECT_EQ(errors[0]->messageText->GetText().find("while"), std::string::npos);
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "Failed to load book logo!!!"), 5u);
    EXPECT_TRUE(dd->IsReady());
}

namespace {

// Puts the network override back however a test ends.
struct NetworkOverrideGuard {
    ~NetworkOverrideGuard() { NetworkMonitor::SetOverride(std::nullopt); }
};

} // namespace

// Without a network, or when the probe found none, icons missing on the
// device are neither asked about nor fetched: the books show what the
// device holds, and the server hears nothing.
TEST_F(BookIconsTest, WithoutAConnectionNoIconIsAskedForOrFetched) {
    struct Case {
        const char* what;
        bool switchedOff; // the device has no network (the launcher's --network none)
        bool publicSiteDown;
    } cases[] = {
        {"network switched off", true, false},
        {"probe finds no internet", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkOverrideGuard guard;
        Restart(); // a fresh device for each case
        ServeBooks({"a.jpg", "b.jpg"});
        PutOnDevice("booksData.json", *Files::ReadAllText((content.Root() / "booksData.json").string()));
        PutOnDevice("a.jpg", JpegIcon(32, 32, 1)); // b.jpg is missing
        if (c.switchedOff)
            NetworkMonitor::SetOverride(eNetworkReachability::NotReachable);
        ContentAddresses s = Settings();
        if (c.publicSiteDown)
            s.publicProbeURL = ClosedPortUrl();
        Start(s);
        content->ResetRequestCounts();
        ASSERT_TRUE(PullAndWait());
        RunIdle(0.3);
        EXPECT_TRUE(OpenBoxes().empty()) << "no question and no error";
        EXPECT_EQ(content->TotalRequestCount(), 0u);
        EXPECT_TRUE(dd->IsReady());
        ASSERT_NE(dd->GetBooks(), nullptr);
        EXPECT_NE(IconOf(0), nullptr);
        EXPECT_EQ(IconOf(1), nullptr);
        EXPECT_TRUE(h.Log().Has(eLogLevel::Info,
                                "Icons missing on the device are not fetched: there is no connection"));
    }
}

// A catalogue may name its icons relative to its own address: they are
// fetched from there, stored under their file names, and the device copy
// holds whatever port the server has on the next start.
TEST_F(BookIconsTest, RelativeIconAddressesAreReadAgainstTheCataloguesAddress) {
    content.Write("a.jpg", JpegIcon(32, 32, 1));
    content.Write("b.jpg", JpegIcon(32, 32, 2));
    content.Write("booksData.json", CatalogueJson({{"A", "a.jpg"}, {"B", "b.jpg"}}));
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    h.Step();
    EXPECT_TRUE(BoxesTitled("error").empty());
    EXPECT_EQ(content->RequestCount("a.jpg"), 2u); // its size, then the icon
    EXPECT_TRUE(OnDevice("a.jpg"));
    EXPECT_TRUE(OnDevice("b.jpg"));
    EXPECT_NE(IconOf(0), nullptr);
    EXPECT_NE(IconOf(1), nullptr);

    // The same content (the same files, of the same times) on a server at another port.
    LoopbackContent moved;
    ASSERT_TRUE(moved.Started());
    for (const char* name : {"a.jpg", "b.jpg", "booksData.json"}) {
        moved.Write(name, *Files::ReadAllText((content.Root() / name).string()));
        std::filesystem::last_write_time(moved.Root() / name,
                                         std::filesystem::last_write_time(content.Root() / name));
    }
    Restart();
    Start({moved.Url("booksData.json"), moved.BaseUrl(), site.Url("index.html")});
    EXPECT_FALSE(dd->IsReady()) << "the device copy with its icons is there: the start-up refresh runs";
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    h.Step();
    EXPECT_TRUE(OpenBoxes().empty());
    ASSERT_NE(dd->GetBooks(), nullptr);
    ASSERT_EQ(dd->GetBooks()->books.size(), 2u);
    EXPECT_NE(IconOf(0), nullptr);
    EXPECT_NE(IconOf(1), nullptr);
    EXPECT_EQ(moved->RequestCount("a.jpg"), 0u) << "the icons came from the device";
}

// Icons of one load that cannot be stored (a full disk fails them all) make
// one box; each is still shown this run.
TEST_F(BookIconsTest, IconsThatCannotBeSavedMakeOneBox) {
    ServeBooks({"a.jpg", "b.jpg", "c.jpg"});
    for (const char* icon : {"a.jpg", "b.jpg", "c.jpg"})
        std::filesystem::create_directories(h.DataFolder() / icon); // where the icon should go
    Start();
    MessageBox* box = PullToQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ConfirmAndWait(box));
    h.Step();
    const auto errors = BoxesTitled("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(StartsWith(errors[0]->messageText->GetText(), ErrorWhile("saving file")))
        << errors[0]->messageText->GetText();
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "Failed to load book logo!!!"), 3u);
    std::size_t notSaved = 0;
    for (const auto& line : h.Log().Lines())
        notSaved += line.level == eLogLevel::Warning && line.text.rfind("Not saved: ", 0) == 0;
    EXPECT_EQ(notSaved, 2u) << "the other two are logged";
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(IconOf(i), nullptr) << i;
    EXPECT_TRUE(dd->IsReady());
}

// The icon step names the language it works in once per change of language,
// not once per book.
TEST_F(BookIconsTest, TheIconStepLogsItsLanguageOncePerChange) {
    std::vector<TestBook> books;
    for (int i = 0; i < 30; ++i)
        books.push_back({"Book " + std::to_string(i), content.Url("a.jpg")});
    content.Write("booksData.json", CatalogueJson(books));
    PutOnDevice("a.jpg", JpegIcon(20, 10, 1));
    Start();
    ASSERT_TRUE(PullAndWait());
    const std::string first = "LANGUAGE BEFORE: " + LanguageName(loc->CurrentLanguage());
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, first), 1u);
    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, first), 1u);
    loc->SelectLanguage(4);
    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, "LANGUAGE BEFORE: Japanese"), 1u);
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, first), 1u);
}

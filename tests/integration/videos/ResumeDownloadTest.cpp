// Video downloads that survive: a cut transfer resumes where it stopped
// (Range and If-Range against the server's ETag, kept in a sidecar beside
// the part), a file changed on the server meanwhile comes whole, drops are
// retried after growing pauses, a stop keeps the part, and a data folder
// too small for the batch says so before any byte is written.

#include "DownloadFixture.h"
#include "engine/ui/Text.h"
#include "screens/BookVideo.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

using namespace engine;
using namespace downloadtest;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> Names(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

constexpr std::size_t kSize = 1000000;
// 1000000 * 40 / 100 is 400000, a figure the first test also expects as text in the log, so a new
// kSize means changing that line too.
constexpr std::uint64_t kCut = kSize * 40 / 100;

class ResumeDownloadTest : public DownloadTest {
  protected:
    // Runs a download of `name` from its row's public entry until the batch
    // has ended and any box it showed is noted.
    void Download(const std::string& name) {
        // RunBatch must see the progress panel open and then close, so it has to follow the
        // request directly. A failed ASSERT here leaves only this helper; the calling test goes
        // on.
        Downloader().DownloadVideo(name);
        ASSERT_TRUE(RunBatch());
        NoteBoxesFor(0.2);
    }
    bool HasPart(const std::string& name) {
        const auto files = DeviceFileNames();
        // The whole name must match, so the sidecar ".a.mp4.part.json" alone does not count as a
        // part.
        return std::find(files.begin(), files.end(), "." + name + ".part") != files.end();
    }
};

} // namespace

TEST_F(ResumeDownloadTest, ATransferCutAtFortyPercentResumesWithARangeAndEndsWhole) {
    const std::string bytes = Serve("a.mp4", kSize);
    // Only the first GET is cut; the automatic retry is served in full, so the test needs a single
    // Download call.
    content->SetFault("a.mp4", {.dropAfterBytes = kCut, .onlyFirstGets = 1});
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    Download("a.mp4");

    const auto gets = content.Gets("a.mp4");
    ASSERT_EQ(gets.size(), 2u);
    // Each entry pairs the status with the bytes sent: 400000 under a 200, then the other 600000
    // under a 206.
    EXPECT_EQ(gets[0], std::make_pair(200, kCut));
    EXPECT_EQ(gets[1], std::make_pair(206, static_cast<std::uint64_t>(kSize) - kCut)) << "only the rest";
    // Compared inside EXPECT_TRUE so that a failure does not print a megabyte of random bytes.
    EXPECT_TRUE(ReadDevice("a.mp4") == bytes);
    EXPECT_EQ(DeviceFileNames(), Names({"a.mp4"})) << "neither the part nor its sidecar is left";
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Resuming the download at byte 400000 of 1000000"));
    EXPECT_TRUE(boxesSeen.empty());
}

TEST_F(ResumeDownloadTest, AFileChangedOnTheServerBetweenTheTwoComesWhole) {
    Serve("a.mp4", kSize);
    content->SetFault("a.mp4", {.dropAfterBytes = kCut, .onlyFirstGets = 1});
    // Must come before Enter, which copies the pauses into the downloader.
    retryPauses = {}; // no automatic retry: the part waits for the next download
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    Download("a.mp4");
    ASSERT_EQ(boxesSeen.size(), 1u);
    ASSERT_TRUE(HasPart("a.mp4"));
    EXPECT_FALSE(ReadDevice("a.mp4"));
    Press(*NewestBox(), 1);

    // A new version, one byte longer, so its ETag differs.
    const std::string changed = RandomBytes(kSize + 1, 99);
    content.Write("a.mp4", changed);
    // Clears the texts only. The fixture still remembers which boxes it has noted, so the first
    // error is not counted again.
    boxesSeen.clear();
    Download("a.mp4");
    const auto gets = content.Gets("a.mp4");
    ASSERT_EQ(gets.size(), 2u);
    // The part's ETag no longer matches, so the server answers 200 with all 1000001 bytes instead
    // of a 206 with the rest.
    EXPECT_EQ(gets[1], std::make_pair(200, static_cast<std::uint64_t>(kSize) + 1)) << "the whole new file";
    EXPECT_TRUE(ReadDevice("a.mp4") == changed);
    EXPECT_EQ(DeviceFileNames(), Names({"a.mp4"}));
    EXPECT_TRUE(boxesSeen.empty());
}

TEST_F(ResumeDownloadTest, ThreeDropsAreRetriedAfterGrowingPausesThenItSucceeds) {
    const std::string bytes = Serve("a.mp4", kSize);
    // Each of the first three GETs brings 100000 bytes, so the fourth starts at 300000 and fetches
    // the remaining 700000.
    content->SetFault("a.mp4", {.dropAfterBytes = 100000, .onlyFirstGets = 3});
    retryPauses = {0.05, 0.1, 0.2};
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    // Frame clock of each "cut" line, and of each GET seen at the server.
    std::vector<double> cutAt, getAt;
    Downloader().DownloadVideo("a.mp4");
    std::size_t lines = 0;
    ASSERT_TRUE(h.RunFor(
        [&] {
            const auto all = h.Log().Lines();
            // The index outlives the frame, so each log line is looked at once and a cut is not
            // recorded again on later frames.
            for (; lines < all.size(); ++lines)
                if (all[lines].text.rfind("The transfer was cut", 0) == 0)
                    cutAt.push_back(h.Rt().Time());
            // A loop, because more than one GET may have arrived since the last frame; getAt ends
            // up with one time per GET.
            while (getAt.size() < content.Gets("a.mp4").size())
                getAt.push_back(h.Rt().Time());
            return ReadDevice("a.mp4").has_value() && !ProgressPanelOpen();
        },
        20));
    ASSERT_EQ(cutAt.size(), 3u);
    ASSERT_EQ(getAt.size(), 4u);
    // getAt[0] is the first attempt, which no pause precedes, so cut i is paired with GET i + 1.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_GE(getAt[i + 1] - cutAt[i], retryPauses[i]) << "the pause before retry " << i + 1;
    EXPECT_TRUE(ReadDevice("a.mp4") == bytes);
    const auto gets = content.Gets("a.mp4");
    ASSERT_EQ(gets.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(gets[i].first, 206) << "attempt " << i << " resumed";
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Info, "trying again in 0.050000 s"));
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Info, "trying again in 0.100000 s"));
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Info, "trying again in 0.200000 s"));
    EXPECT_TRUE(OpenBoxes().empty());
    // The app's own pauses are 1, 2 and 4 seconds.
    EXPECT_EQ(DataDownloader::kDefaultVideoRetryPauses, (std::vector<double>{1.0, 2.0, 4.0}));
}

// Three pauses allow one attempt and three retries. Each of the four brings 100000 bytes before
// its drop, which leaves a part of 400000.
TEST_F(ResumeDownloadTest, FourDropsEndInTheErrorDialogAndKeepThePart) {
    Serve("a.mp4", kSize);
    content->SetFault("a.mp4", {.dropAfterBytes = 100000, .onlyFirstGets = 4});
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    Download("a.mp4");
    EXPECT_EQ(content.Gets("a.mp4").size(), 4u);
    ASSERT_EQ(boxesSeen.size(), 1u);
    // rfind from position 0 is a prefix test; the reason that follows the prefix is left open.
    EXPECT_EQ(boxesSeen[0].rfind(ErrorWhile("downloading video"), 0), 0u) << boxesSeen[0];
    EXPECT_EQ(DeviceFileNames(), Names({".a.mp4.part", ".a.mp4.part.json"}));
    EXPECT_EQ(Files::FileSize(TempPath("a.mp4")), std::optional<std::uint64_t>(400000));

    // The next download goes on from there.
    Press(*NewestBox(), 1);
    Download("a.mp4");
    // The fault was used up by the first four GETs, so this one runs through and brings the
    // missing 600000 bytes.
    EXPECT_EQ(content.Gets("a.mp4").back(), std::make_pair(206, static_cast<std::uint64_t>(kSize) - 400000));
    EXPECT_EQ(Files::FileSize(DevicePath("a.mp4")), std::optional<std::uint64_t>(kSize));
}

TEST_F(ResumeDownloadTest, AStoppedDownloadKeepsItsPartAndTheNextOneResumesIt) {
    const std::string bytes = Serve("a.mp4", kSize);
    // At 400000 bytes a second the whole file would take about 2.5 seconds, which leaves time to
    // stop it after the first 100000.
    content->SetFault("a.mp4", {.bytesPerSecond = 400000, .onlyFirstGets = 1});
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    Downloader().DownloadVideo("a.mp4");
    ASSERT_TRUE(h.RunFor([&] { return Files::FileSize(TempPath("a.mp4")).value_or(0) > 100000; }, 20));
    ASSERT_TRUE(ProgressPanelOpen());
    Downloader().CancelDownloadingVideos();
    // Lets the stop take effect before the part is measured; a part still growing would make the
    // expected remainder below wrong.
    h.RunFor([] { return false; }, 0.3);
    const std::uint64_t kept = Files::FileSize(TempPath("a.mp4")).value_or(0);
    EXPECT_GT(kept, 100000u);
    EXPECT_LT(kept, kSize);
    EXPECT_EQ(DeviceFileNames(), Names({".a.mp4.part", ".a.mp4.part.json"}));

    Download("a.mp4");
    EXPECT_EQ(content.Gets("a.mp4").back(), std::make_pair(206, kSize - kept));
    EXPECT_TRUE(ReadDevice("a.mp4") == bytes);
}

// A transfer that crawls (here 1 byte a second, under the 1 KB a second the
// app asks for) is a drop once the window has passed: retried after the
// pauses, then the error path, the part kept for a resume. The window is a
// setting, so the test need not wait the app's 30 s.
TEST_F(ResumeDownloadTest, ATransferAtOneByteASecondCountsAsADropAndKeepsItsPart) {
    Serve("a.mp4", kSize);
    content->SetFault("a.mp4", {.bytesPerSecond = 1});
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    EXPECT_EQ(Downloader().videoStallBytesPerSecond, 1024);
    EXPECT_EQ(Downloader().videoStallSeconds, 30.0);
    Downloader().videoStallSeconds = 1;
    Downloader().DownloadVideo("a.mp4");
    ASSERT_TRUE(RunBatch(30));
    NoteBoxesFor(0.2);
    EXPECT_EQ(content->RequestCount("a.mp4"), 5u) << "the size query, the first try and three retries";
    std::size_t cuts = 0;
    for (const auto& line : h.Log().Lines())
        cuts += line.text.rfind("The transfer was cut", 0) == 0 ? 1 : 0;
    EXPECT_EQ(cuts, 3u);
    ASSERT_EQ(boxesSeen.size(), 1u);
    EXPECT_EQ(boxesSeen[0].rfind(ErrorWhile("downloading video"), 0), 0u) << boxesSeen[0];
    EXPECT_EQ(DeviceFileNames(), Names({".a.mp4.part", ".a.mp4.part.json"}));
    EXPECT_GT(Files::FileSize(TempPath("a.mp4")).value_or(0), 0u);
}

// The stop question tells the truth about the video in flight: a part that
// can be resumed is not lost, and its row then says how far it got; a
// transfer without a length to resume against is.
TEST_F(ResumeDownloadTest, TheStopQuestionAndTheRowSayWhetherTheVideoCanBeResumed) {
    struct Case {
        const char* name;
        contentserver::Fault fault;
        const char* question;
        bool resumable;
    };
    const Case cases[] = {
        {"with a length and an ETag",
         {.bytesPerSecond = 300000},
         "stop_download_resumable_message_text",
         true},
        {"chunked",
         {.omitContentLength = true, .bytesPerSecond = 300000},
         "stop_download_message_text",
         false},
    };
    Serve("a.mp4", kSize);
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files::Remove(TempPath("a.mp4"));
        Files::Remove(TempPath("a.mp4") + ".json");
        content->SetFault("a.mp4", c.fault);
        Downloader().DownloadVideo("a.mp4");
        ASSERT_TRUE(h.RunFor([&] { return Files::FileSize(TempPath("a.mp4")).value_or(0) > 100000; }, 20));
        Downloader().ShowMessageToCancelDownload();
        h.Step();
        MessageBox* question = NewestBox();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->messageText->GetText(), T(c.question));
        Press(*question, 2);
        ASSERT_TRUE(h.RunFor([&] { return !ProgressPanelOpen(); }, 5));
        h.RunFor([] { return false; }, 0.3);
        const std::string caption = Info().BookVideos().at("a.mp4")->btnText->GetText();
        if (c.resumable) {
            const std::uint64_t kept = Files::FileSize(TempPath("a.mp4")).value_or(0);
            ASSERT_GT(kept, 0u);
            EXPECT_EQ(caption, "Resume " + std::to_string(kept * 100 / kSize) + "%");
        } else {
            EXPECT_EQ(caption, T("download_text"));
            EXPECT_TRUE(DeviceFileNames().empty());
        }
    }
}

// A data folder too small for the batch: a tmpfs mounted for the test.
class SmallFolderTest : public ResumeDownloadTest {
  protected:
    // The harness already exists as a member, so its data folder can be mounted over here, before
    // a test enters the screens. GTEST_SKIP returns from SetUp and the body is not run, but
    // TearDown still is.
    void SetUp() override {
        ResumeDownloadTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP()
                << "mounting a small tmpfs as the data folder needs root; the space check was not tested";
        mounted = ::mount("tmpfs", h.DataFolder().c_str(), "tmpfs", 0, "size=16m") == 0;
        if (!mounted)
            GTEST_SKIP() << "could not mount a tmpfs on " << h.DataFolder() << ": " << std::strerror(errno);
    }
    void TearDown() override {
        // The harness is destroyed only after TearDown, so files in the folder may still be open;
        // MNT_DETACH unmounts it even then.
        if (mounted)
            ::umount2(h.DataFolder().c_str(), MNT_DETACH);
        ResumeDownloadTest::TearDown();
    }
    // Stays false when SetUp skips, so TearDown does not unmount a folder that was never mounted.
    bool mounted = false;
};

TEST_F(SmallFolderTest, ABatchThatDoesNotFitSaysSoBeforeAnyByteIsWritten) {
    Serve("a.mp4", 6 << 20);
    Serve("b.mp4", 6 << 20);
    Enter(MakeBook("Book", Names({"a.mp4", "b.mp4"}), false));
    const std::uint64_t free = Files::FreeSpace(DataDownloader::GetPathBasedOnOS()).value_or(0);
    ASSERT_GT(free, 12u << 20) << "both files would fit without the margin";
    Videos().DownloadAllVideos();
    ASSERT_TRUE(RunBatch());
    NoteBoxesFor(0.2);
    ASSERT_EQ(boxesSeen.size(), 1u);
    // The videos' own size, the free space and the room the app keeps, apart.
    EXPECT_EQ(boxesSeen[0], "Not enough space: the download needs 12 MB and " + std::to_string(free >> 20) +
                                " MB is free. The app always keeps 50 MB free on the device.")
        << "English, the fixture's language";
    EXPECT_TRUE(content.Gets("a.mp4").empty()) << "no byte was fetched";
    EXPECT_TRUE(content.Gets("b.mp4").empty());
    EXPECT_TRUE(DeviceFileNames().empty());
    EXPECT_TRUE(events.empty()) << "nothing started";
}

TEST_F(SmallFolderTest, AWriteThatFindsTheDiskFullEndsTheBatchAndKeepsThePart) {
    const std::string whole = Serve("a.mp4", 2 << 20);
    const std::string big = Serve("b.mp4", 10 << 20);
    Serve("c.mp4", 1 << 20);
    // Holds b back for a moment, so that the other file can take its space before b has been
    // written.
    content->SetFault("b.mp4", {.stall = 300ms, .onlyFirstGets = 1});
    Enter(MakeBook("Book", Names({"a.mp4", "b.mp4", "c.mp4"}), false));
    // The three files need 13 MB and the folder has 16, so without a margin the first check passes
    // and the failure comes from a write.
    Downloader().freeSpaceMarginBytes = 0;
    Videos().DownloadAllVideos();
    // Once the batch has checked the space, something else fills the folder.
    ASSERT_TRUE(h.RunFor([&] { return h.Log().HasContaining(eLogLevel::Info, "Space check: "); }, 10));
    // The temporary stream closes at the end of the statement, so all 6 MB are on the disk before
    // the batch goes on. With a's 2 MB that leaves at most 8 for b's 10.
    std::ofstream(h.DataFolder() / "other app's file", std::ios::binary) << std::string(6 << 20, 'x');
    ASSERT_TRUE(RunBatch());
    NoteBoxesFor(0.2);

    ASSERT_EQ(boxesSeen.size(), 1u);
    EXPECT_EQ(boxesSeen[0].rfind("Not enough space: ", 0), 0u) << boxesSeen[0];
    EXPECT_TRUE(ReadDevice("a.mp4") == whole) << "nothing whole was removed";
    EXPECT_TRUE(HasPart("b.mp4")) << "the part stays for a later resume";
    EXPECT_TRUE(content.Gets("c.mp4").empty()) << "the batch ended";
    // The event is raised for b too, although it failed; c was not reached and has none.
    EXPECT_EQ(events, Names({"a.mp4", "b.mp4"}));

    // Room again: the next download resumes b and fetches c.
    std::filesystem::remove(h.DataFolder() / "other app's file");
    // Read before the next download, which turns the part into the finished file.
    const std::uint64_t kept = Files::FileSize(TempPath("b.mp4")).value_or(0);
    ASSERT_GT(kept, 0u);
    boxesSeen.clear();
    Videos().DownloadAllVideos();
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(content.Gets("b.mp4").back(),
              std::make_pair(206, static_cast<std::uint64_t>(big.size()) - kept));
    EXPECT_TRUE(ReadDevice("b.mp4") == big);
    EXPECT_TRUE(ReadDevice("c.mp4").has_value());
}

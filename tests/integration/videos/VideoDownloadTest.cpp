// Downloading a book's videos from the loopback content server: one after
// another behind the progress panel, the counter over the whole list, the
// events, HTTP errors and broken transfers (nothing written), stopping, the
// size question on carrier data and the not-reachable dialog with retry.

#include "DownloadFixture.h"
#include "localization/LocalizationManager.h"

#include "screens/BookVideo.h"
#include "support/TestMedia.h"

#include <chrono>

using namespace engine;
using namespace downloadtest;
using namespace std::chrono_literals;

namespace {

// The two overloads let a test brace string literals or std::string values. With literals the
// const char* overload wins, since the other needs a conversion for each element; results of
// FileLine go to the second one.
std::vector<std::string> Names(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}
// The braces in the return reach the vector's range constructor, because neither iterator type
// converts to std::string; if one did, the list constructor would win and give a vector of two
// strings.
std::vector<std::string> Names(std::initializer_list<std::string> names) {
    return {names.begin(), names.end()};
}

// The progress panel's file line for the video at `row` of the open book.
std::string FileLine(int index, int count, int row) {
    // `index` counts over the whole list, videos already present included, and `row` is the number
    // shown after the video word. FileLine(3, 5, 3) gives "(3/5): " between the two localized
    // words and "3" at the end.
    auto* loc = LocalizationManager::Instance();
    return loc->GetLocalizedUIText("downloading_text") + " (" + std::to_string(index) + "/" +
           std::to_string(count) + "): " + loc->GetLocalizedUIText("video_text") + " " + std::to_string(row);
}

// The line the batch's message ends with, in the current language.
std::string FailedCount(int failed, int attempted) {
    // The localized text must hold both "{0}" and "{1}": a missing one makes find return npos, and
    // replace then throws std::out_of_range. Each placeholder is looked up by itself, so a
    // translation may have them in either order.
    std::string text = T("videos_failed_count_text");
    text.replace(text.find("{0}"), 3, std::to_string(failed));
    text.replace(text.find("{1}"), 3, std::to_string(attempted));
    return text;
}

} // namespace

// Nothing is missing here, so the batch only walks the list and logs each name. The device files
// hold other text than the served ones, so a needless download would show in the contents as well
// as in the request counts.
TEST_F(DownloadTest, LocalNetworkWithEverythingPresentRequestsNothingAndHidesTheControl) {
    Serve("a.mp4", 1000);
    Serve("b.mp4", 1000);
    PutOnDevice("a.mp4", "device a");
    PutOnDevice("b.mp4", "device b");
    Enter(MakeBook("Book", Names({"a.mp4", "b.mp4"}), false));
    EXPECT_FALSE(DownloadAllShown()) << "hidden from the start";

    Videos().DownloadAllVideos();
    // This panel must be up as soon as the call returns, before a single step has run.
    EXPECT_TRUE(LoadingPanelOpen()) << "the probe's panel";
    bool progressSeen = false;
    // The "exists" line is logged once per video, so a count of 2 means the whole list was walked.
    // The lambda runs repeatedly while the test waits, and |= keeps a progress panel seen in an
    // earlier poll from being forgotten.
    ASSERT_TRUE(h.RunFor(
        [&] {
            progressSeen |= ProgressPanelOpen();
            return h.Log().Count(eLogLevel::Info, "Video Exists on device") == 2;
        },
        10));
    h.Step();
    // The progress panel opened and closed within the step that ran the batch.
    EXPECT_FALSE(progressSeen);
    EXPECT_FALSE(LoadingPanelOpen());
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Name: a.mp4"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Save dir: " + DevicePath("b.mp4")));
    EXPECT_FALSE(h.Log().Has(eLogLevel::Info, "Video Does not exist. Downloading video"));
    EXPECT_EQ(content->RequestCount("a.mp4"), 0u);
    EXPECT_EQ(content->RequestCount("b.mp4"), 0u);
    // A video found on the device raises no event. Other tests lean on this when they delete a
    // file to make its event come again.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(ReadDevice("a.mp4"), std::optional<std::string>("device a"));
    EXPECT_FALSE(DownloadAllShown());
    EXPECT_TRUE(OpenBoxes().empty());
}

// Present videos are passed over without a request, an event or a panel line, yet they still use
// up their place in the counter: the first line shown is 3 of 5, not 1 of 3.
TEST_F(DownloadTest, FiveVideosWithTwoPresentCountOverTheWholeList) {
    std::vector<std::string> served;
    const auto names = Names({"v1.mp4", "v2.mp4", "v3.mp4", "v4.mp4", "v5.mp4"});
    // The sizes run from 200000 to 400000 in steps of 50000, so a file saved under another video's
    // name could not match the bytes expected for it.
    for (std::size_t i = 0; i < names.size(); ++i)
        served.push_back(Serve(names[i], 200000 + i * 50000));
    PutOnDevice("v1.mp4", "kept 1");
    PutOnDevice("v2.mp4", "kept 2");
    Enter(MakeBook("Book", names, false));
    EXPECT_TRUE(DownloadAllShown());

    h.Click(*Info().btnImage); // the download-all control, as bound by the screen
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(events, Names({"v3.mp4", "v4.mp4", "v5.mp4"}));
    EXPECT_EQ(lines, Names({FileLine(3, 5, 3), FileLine(4, 5, 4), FileLine(5, 5, 5)}));
    // Index 2 is v3.mp4, the first video that was missing; the two before it are checked against
    // their kept text below.
    for (std::size_t i = 2; i < names.size(); ++i) {
        EXPECT_EQ(ReadDevice(names[i]), served[i]) << names[i];
        EXPECT_EQ(content->RequestCount(names[i]), 2u) << "the space check's HEAD and the GET";
    }
    EXPECT_EQ(ReadDevice("v1.mp4"), std::optional<std::string>("kept 1"));
    EXPECT_EQ(content->RequestCount("v1.mp4"), 0u);
    EXPECT_EQ(content->RequestCount("v2.mp4"), 0u);
    // Vectors compare element by element, so expected file lists must be in ascending order, as
    // `names` already is. Names with a leading dot sort ahead of the rest.
    EXPECT_EQ(DeviceFileNames(), names) << "no temporary file is left";
    EXPECT_FALSE(DownloadAllShown()) << "every video is on the device now";
    EXPECT_TRUE(boxesSeen.empty());
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Video Downloaded"));
}

// A failed video does not end the batch: its error is held back until the last video is done, and
// then one box tells the reason and how many failed.
TEST_F(DownloadTest, NotFoundForTheSecondOfThreeShowsOneErrorAndTheBatchGoesOn) {
    const std::string a = Serve("a.mp4", 300000);
    Serve("b.mp4", 300000);
    const std::string c = Serve("c.mp4", 300000);
    content->SetFault("b.mp4", {.status = 404});
    Enter(MakeBook("Book", Names({"a.mp4", "b.mp4", "c.mp4"}), false));

    Videos().DownloadAllVideos();
    ASSERT_TRUE(RunBatch());
    // The event comes for b.mp4 too, so it marks a video the batch has finished with, not one that
    // arrived.
    EXPECT_EQ(events, Names({"a.mp4", "b.mp4", "c.mp4"}));
    EXPECT_EQ(ReadDevice("a.mp4"), a);
    EXPECT_EQ(ReadDevice("c.mp4"), c);
    EXPECT_EQ(DeviceFileNames(), Names({"a.mp4", "c.mp4"}));
    EXPECT_TRUE(DownloadAllShown());
    // One box, shown when the batch ended and left open for the reader.
    NoteBoxesFor(0.5);
    ASSERT_EQ(boxesSeen.size(), 1u);
    // The box is the localized lead, the server's status line, a line break and the count. All
    // three videos were missing and so attempted, which makes it 1 of 3.
    EXPECT_EQ(boxesSeen[0], ErrorWhile("downloading video") + "HTTP/1.1 404 Not Found\n" + FailedCount(1, 3));
    ASSERT_EQ(OpenBoxes().size(), 1u);
    Press(*NewestBox(), 1);
    EXPECT_TRUE(OpenBoxes().empty());
}

// Answers that look like a finished transfer to the HTTP client, or are
// cut: none of them becomes the video, and its row still offers the
// download. A cut answer that named its version and length leaves its part
// (and the part's sidecar) to be resumed later; every other one leaves no
// temporary file.
TEST_F(DownloadTest, BrokenTransfersLeaveNeitherTheVideoNorATemporaryFile) {
    // `reason` selects how strictly the box is checked further down: empty checks the lead only,
    // an ending of ": " checks the start, and other text must match the whole box.
    struct Case {
        const char* name;
        contentserver::Fault fault;
        const char* reason; // what the message says after " while downloading video: "
        bool keepsPart;
    };
    // bad.mp4 is 4000000 bytes long. A declared length of 9000000 therefore leaves the body
    // 5000000 short, and a drop after 100000 on a body without a length is found out from the
    // 4000000 its HEAD still reports, hence "100000 of 4000000 bytes".
    const Case cases[] = {
        {"dropped after 100 kB", {.dropAfterBytes = 100000}, "", true},
        {"chunked and dropped", {.omitContentLength = true, .dropAfterBytes = 100000}, "", false},
        {"shorter than its Content-Length", {.contentLengthText = "9000000"}, "", true},
        {"304 without a body",
         {.status = 304, .omitBody = true},
         "the server answered 304 instead of the video",
         false},
        {"head cut short", {.closeMidHeader = true}, "the server sent an empty answer", false},
        {"no length, cut",
         {.dropAfterBytes = 100000, .closeDelimited = true},
         "the transfer was cut: 100000 of 4000000 bytes",
         false},
        {"chunked, whole, no length anywhere, not a video",
         {.omitContentLength = true},
         "the server did not say how long the video is, and the file that came is not the whole video: ",
         false},
    };
    // The sound video comes after the bad one in the list, so its arrival in each round shows that
    // the batch went on past the failure.
    const std::string good = Serve("good.mp4", 200000);
    Serve("bad.mp4", 4000000);
    Enter(MakeBook("Book", Names({"bad.mp4", "good.mp4"}), false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        boxesSeen.clear();
        // The last round downloaded this file. Left in place it would be skipped without an event,
        // and the wait below for two events would run into its time limit.
        Files::Remove(DevicePath("good.mp4"));
        content->SetFault("bad.mp4", c.fault);
        Downloader().DownloadAllVideos();
        bool videoSeenEarly = false;
        // Two events alone are not enough to stop at: the box opens when the batch ends, so the
        // wait also asks for the progress panel to be gone and a box to be open.
        ASSERT_TRUE(h.RunFor(
            [&] {
                NoteBoxes();
                const auto files = DeviceFileNames();
                // Checked at each poll and not just at the end, so that a broken file put under
                // its final name and then removed again is also caught.
                videoSeenEarly |= std::find(files.begin(), files.end(), "bad.mp4") != files.end();
                return events.size() == 2 && !ProgressPanelOpen() && !OpenBoxes().empty();
            },
            20));
        EXPECT_FALSE(videoSeenEarly);
        if (c.keepsPart)
            EXPECT_EQ(DeviceFileNames(), Names({".bad.mp4.part", ".bad.mp4.part.json", "good.mp4"}));
        else
            EXPECT_EQ(DeviceFileNames(), Names({"good.mp4"}));
        // The part and its sidecar go before the next round; otherwise that round could resume
        // this one's bytes, and its file list would hold leftovers.
        Files::Remove(TempPath("bad.mp4"));
        Files::Remove(TempPath("bad.mp4") + ".json");
        EXPECT_EQ(ReadDevice("good.mp4"), good);
        ASSERT_EQ(boxesSeen.size(), 1u);
        const std::string prefix = ErrorWhile("downloading video");
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with" and npos means it does not.
        EXPECT_EQ(boxesSeen[0].rfind(prefix, 0), 0u) << boxesSeen[0];
        const std::string reason = c.reason;
        if (reason.ends_with(": ")) { // followed by what the media probe found
            EXPECT_EQ(boxesSeen[0].rfind(prefix + reason, 0), 0u) << boxesSeen[0];
        } else if (!reason.empty()) {
            EXPECT_EQ(boxesSeen[0], prefix + reason + "\n" + FailedCount(1, 2));
        }
        // The broken video raises its event as well, ahead of the good one, so the order of the
        // list is kept.
        EXPECT_EQ(events, Names({"bad.mp4", "good.mp4"}));
        EXPECT_TRUE(Info().BookVideos().at("bad.mp4")->download->ActiveSelf())
            << "the row offers the download";
        EXPECT_FALSE(Info().BookVideos().at("bad.mp4")->play->ActiveSelf());
        // The box must be closed before the loop goes round: the next wait takes an open box as a
        // sign that its own batch has ended.
        Press(*NewestBox(), 1);
        EXPECT_TRUE(OpenBoxes().empty());
    }
    // The same server, sound again: the video comes whole.
    content->ClearFaults();
    // Without this the events of the last round would still be in the list when the single
    // download starts.
    events.clear();
    Downloader().DownloadVideo("bad.mp4");
    ASSERT_TRUE(RunBatch());
    // The length is enough here: the broken rounds left at most a part of the 4000000 bytes, and
    // those parts were deleted.
    EXPECT_EQ(Files::FileSize(DevicePath("bad.mp4")), std::optional<std::uint64_t>(4000000));
    EXPECT_TRUE(OpenBoxes().empty());
}

// A body ended by closing the connection has no length of its own; the
// length its HEAD reports tells a whole one from a cut one.
TEST_F(DownloadTest, WithoutALengthTheHeadDecides) {
    const std::string bytes = Serve("a.mp4", 500000);
    // The GET now carries no Content-Length while a HEAD still reports 500000. The app has to ask
    // once more after the body has ended, which is the third request counted below.
    content->SetFault("a.mp4", {.closeDelimited = true});
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    Downloader().DownloadVideo("a.mp4");
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(ReadDevice("a.mp4"), bytes);
    EXPECT_EQ(content->RequestCount("a.mp4"), 3u) << "the space check's HEAD, the GET and a HEAD";
    EXPECT_TRUE(OpenBoxes().empty());
}

// A body ended by closing the connection is measured against the length its
// HEAD reports, in both directions and by a single byte: longer is no more
// the video than shorter, though the bytes are a real video of the book.
// (A body with a Content-Length of its own cannot be longer: the HTTP
// client reads that many bytes and no more.)
TEST_F(DownloadTest, ABodyLongerOrShorterThanItsHeadLengthIsNotTheVideo) {
    // A real media file, so a check that only reads the file as a video would accept it. Only the
    // comparison of lengths can refuse it in these rounds.
    const std::string video = *Files::ReadAllText(testmedia::Media("tracks3.mp4"));
    content.Write("a.mp4", video);
    // Signed, so that adding and subtracting the offsets below stays in signed arithmetic. The
    // file must be longer than 20000 bytes for the first case to give a sensible length.
    const long long size = static_cast<long long>(video.size());
    // The body is the whole file in each case and only the length claimed by the HEAD moves. "One
    // byte longer" is thus a claim of size - 1, which the body exceeds by one.
    const struct {
        const char* name;
        long long headLength;
    } cases[] = {
        {"longer than its HEAD length", size - 20000},
        {"one byte longer", size - 1},
        {"shorter than its HEAD length", size + 20000},
        {"one byte shorter", size + 1},
    };
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxesSeen.clear();
        // With the body ended by closing, the false length reaches the app through the HEAD alone
        // and cannot make the HTTP client stop reading early.
        content->SetFault("a.mp4",
                          {.contentLengthText = std::to_string(c.headLength), .closeDelimited = true});
        Downloader().DownloadVideo("a.mp4");
        bool videoSeen = false;
        ASSERT_TRUE(h.RunFor(
            [&] {
                NoteBoxes();
                videoSeen |= Files::Exists(DevicePath("a.mp4"));
                return !ProgressPanelOpen() && !OpenBoxes().empty();
            },
            20));
        EXPECT_FALSE(videoSeen);
        ASSERT_EQ(boxesSeen.size(), 1u);
        EXPECT_EQ(boxesSeen[0].rfind(ErrorWhile("downloading video"), 0), 0u) << boxesSeen[0];
        EXPECT_TRUE(Info().BookVideos().at("a.mp4")->download->ActiveSelf()) << "the row offers the download";
        Press(*NewestBox(), 1);
        // Clears whatever the refused transfer may have left, so the next round starts from the
        // first byte and is judged on its own claimed length.
        Files::Remove(TempPath("a.mp4"));
        Files::Remove(TempPath("a.mp4") + ".json");
    }
    // The same body with the right length is the video.
    content->SetFault("a.mp4", {.closeDelimited = true});
    Downloader().DownloadVideo("a.mp4");
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(ReadDevice("a.mp4"), video);
    EXPECT_TRUE(OpenBoxes().empty());
}

// Stopping b.mp4 in mid-transfer must end the whole batch, keep the finished a.mp4 and write
// nothing more. The second round goes on in the screen opened by the first and adds files that
// turn up while b.mp4 is stalled.
TEST_F(DownloadTest, StopDuringTheSecondAbortsItAndTheThirdNeverStarts) {
    // With the rest of the videos put on the device meanwhile (copied from
    // elsewhere), the download-all control is refreshed when the panel closes.
    for (const bool restArrivesMeanwhile : {false, true}) {
        SCOPED_TRACE(restArrivesMeanwhile ? "rest arrives meanwhile" : "plain stop");
        const std::string a = RandomBytes(300000, 1);
        content.Write("a.mp4", a);
        content.Write("b.mp4", RandomBytes(300000, 2));
        content.Write("c.mp4", RandomBytes(300000, 3));
        // The stall outlasts the test's waits, so b.mp4 can end only by being stopped. It holds up
        // the first GET and not the HEAD of the space check, which has to be answered for the
        // batch to get this far.
        content->SetFault("b.mp4", {.stall = 30s, .onlyFirstGets = 1});
        // The wait for two requests below, and the single one expected for c.mp4, hold only if the
        // earlier round's requests are no longer counted.
        content->ResetRequestCounts();
        if (restArrivesMeanwhile) {
            // Only a.mp4 was left by the first round. Removing it makes all three missing again,
            // so the counter starts at 1 of 3 as before.
            Files::Remove(DevicePath("a.mp4"));
            events.clear();
            lines.clear();
            h.Log().Clear();
        } else {
            Enter(MakeBook("Book", Names({"a.mp4", "b.mp4", "c.mp4"}), false));
        }
        ASSERT_TRUE(DownloadAllShown());

        // a.mp4 comes down first; b.mp4 then reaches its second request and hangs there, which is
        // the moment the test wants.
        Videos().DownloadAllVideos();
        // The space check's HEAD, then the GET.
        ASSERT_TRUE(h.RunFor([&] { return content->RequestCount("b.mp4") == 2; }, 10));
        h.Step(3);
        ASSERT_TRUE(ProgressPanelOpen());
        EXPECT_EQ(AppManager::Instance()->panel->loadingText->GetText(), FileLine(2, 3, 2));
        // The copies arrive after the app has already begun to fetch b.mp4, so they cannot make it
        // skip the video; they test what the stop does with files it did not write.
        if (restArrivesMeanwhile) {
            PutOnDevice("b.mp4", "copied b");
            PutOnDevice("c.mp4", "copied c");
        }

        // The panel's stop button asks first; the download goes on meanwhile.
        h.Click(AppManager::Instance()->panel->cancelBtn->GetNode());
        MessageBox* box = NewestBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->titleText->GetText(), T("stop_download_text"));
        EXPECT_EQ(box->messageText->GetText(), T("stop_download_message_text"));
        EXPECT_EQ(box->buttonText->GetText(), T("cancel_btn_text"));
        EXPECT_EQ(box->buttonTwoText->GetText(), T("confirm_btn_text"));
        EXPECT_TRUE(ProgressPanelOpen());
        // Button two confirms the stop; button one would close the question and let the download
        // run on.
        Press(*box, 2);

        EXPECT_FALSE(ProgressPanelOpen());
        EXPECT_TRUE(OpenBoxes().empty());
        // The predicate is never true, so this simply runs the app for a second, long enough for a
        // late event, request or reopened panel to show.
        h.RunFor([] { return false; }, 1.0);
        // Unlike a failed video, a stopped one raises no event, so only a.mp4 is listed.
        EXPECT_EQ(events, Names({"a.mp4"}));
        EXPECT_EQ(ReadDevice("a.mp4"), a);
        EXPECT_EQ(content->RequestCount("c.mp4"), 1u) << "the space check's HEAD only";
        EXPECT_FALSE(ProgressPanelOpen());
        if (restArrivesMeanwhile) {
            EXPECT_EQ(ReadDevice("b.mp4"), std::optional<std::string>("copied b"))
                << "nothing written over it";
            EXPECT_EQ(DeviceFileNames(), Names({"a.mp4", "b.mp4", "c.mp4"}));
            // The control's state is worked out again from the folder when the panel closes: all
            // three files are there now, though the app downloaded only one of them.
            EXPECT_FALSE(DownloadAllShown());
        } else {
            EXPECT_EQ(DeviceFileNames(), Names({"a.mp4"}));
            EXPECT_TRUE(DownloadAllShown());
        }
        EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Info, "Name: c.mp4"));
    }
}

// One download runs at a time. A second request is dropped, not queued, and neither it nor a
// stream's probe may close or replace the panel of the running one.
TEST_F(DownloadTest, SecondDownloadWhileOneIsInFlightIsRefusedAndLeavesTheRunningOneAlone) {
    const std::string a = Serve("a.mp4", 300000);
    Serve("b.mp4", 300000);
    // The stall keeps a.mp4 in flight while the second download and the probe are started and the
    // frames below are checked.
    content->SetFault("a.mp4", {.stall = 1500ms});
    Enter(MakeBook("Book", Names({"a.mp4", "b.mp4"}), false));

    Downloader().DownloadVideo("a.mp4");
    ASSERT_TRUE(h.RunFor([&] { return content->RequestCount("a.mp4") == 1; }, 10));
    h.Step();
    ASSERT_TRUE(ProgressPanelOpen());
    // The panel and its stop button are taken once and the same two references are tested in each
    // frame, so another panel opened in their place would not pass for the running one.
    const Ref<engine::Node> panel(AppManager::Instance()->loadingPanel.Get());
    const Ref<engine::Button> stop(AppManager::Instance()->panel->cancelBtn.Get());

    Downloader().DownloadVideo("b.mp4");
    // A stream's probe meanwhile (a code scanned) leaves the panel up too.
    bool streamAnswered = false;
    // The call only builds the task; it runs once StartTask has taken it over by the move. The
    // callback sets the flag whichever address it is given.
    auto probe = Downloader().GetWebOrDeviceURL("b.mp4", [&](const std::string&) { streamAnswered = true; });
    Downloader().StartTask(std::move(probe));
    ASSERT_TRUE(h.RunFor([&] { return streamAnswered; }, 10));
    for (int i = 0; i < 5; ++i) {
        h.Step();
        ASSERT_TRUE(panel) << "frame " << i;
        ASSERT_TRUE(stop);
        EXPECT_TRUE(stop->GetNode().ActiveInHierarchy());
    }
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Download already in progress!!! Break!"));
    ASSERT_TRUE(h.RunFor([&] { return !ProgressPanelOpen(); }, 20));
    EXPECT_EQ(events, Names({"a.mp4"}));
    // Neither the refused download nor the stream's probe asked the server for b.mp4 itself.
    EXPECT_EQ(content->RequestCount("b.mp4"), 0u);
    EXPECT_EQ(ReadDevice("a.mp4"), a);
    EXPECT_EQ(DeviceFileNames(), Names({"a.mp4"}));
    EXPECT_TRUE(OpenBoxes().empty());
}

namespace {

// One set of three video sizes and the size text the question must end with for their total.
struct CarrierCase {
    const char* name;
    std::size_t sizes[3];
    const char* sizeText; // appended to the message
};

// GoogleTest finds this overload because it stands in the same namespace as the type, and then
// prints a case by its name instead of as raw bytes.
void PrintTo(const CarrierCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds the parameter to the existing fixture, so these tests keep all its
// helpers and can also call GetParam().
class CarrierDataTest : public DownloadTest, public ::testing::WithParamInterface<CarrierCase> {};

} // namespace

// On carrier data the sizes are queried first and nothing is fetched until the user agrees. The
// test refuses once, then asks again and confirms, so each video gets its size query twice.
TEST_P(CarrierDataTest, AsksWithTheTotalOfAllVideosFirst) {
    const CarrierCase& c = GetParam();
    network.Set(eNetworkReachability::ReachableViaCarrierDataNetwork);
    const auto names = Names({"a.mp4", "b.mp4", "c.mp4"});
    std::vector<std::string> served;
    for (std::size_t i = 0; i < 3; ++i)
        served.push_back(Serve(names[i], c.sizes[i]));
    PutOnDevice("a.mp4", served[0]); // counted in the total all the same
    Enter(MakeBook("Book", names, false));

    // Cancel: nothing is fetched.
    Videos().DownloadAllVideos();
    ASSERT_TRUE(h.RunFor([] { return NewestBox() != nullptr; }, 10));
    h.Step();
    MessageBox* box = NewestBox();
    EXPECT_EQ(box->titleText->GetText(), T("download_videos_permission_title_text"));
    EXPECT_EQ(box->messageText->GetText(), T("download_videos_permission_message_text") + c.sizeText);
    EXPECT_EQ(box->buttonText->GetText(), T("cancel_btn_text"));
    EXPECT_EQ(box->buttonTwoText->GetText(), T("confirm_btn_text"));
    for (const auto& name : names)
        EXPECT_EQ(content->RequestCount(name), 1u) << "one HEAD for " << name;
    EXPECT_FALSE(LoadingPanelOpen());
    // Button one refuses. The half second that follows gives a wrongly started download time to
    // show up in the request count.
    Press(*box, 1);
    h.RunFor([] { return false; }, 0.5);
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_FALSE(LoadingPanelOpen());
    EXPECT_EQ(content->RequestCount("b.mp4"), 1u);
    EXPECT_TRUE(events.empty());

    // Confirm: the missing ones come down.
    Videos().DownloadAllVideos();
    ASSERT_TRUE(h.RunFor([] { return NewestBox() != nullptr; }, 10));
    h.Step();
    Press(*NewestBox(), 2);
    ASSERT_TRUE(RunBatch());
    // a.mp4 was in the total the user agreed to, but being on the device it is neither fetched nor
    // reported.
    EXPECT_EQ(events, Names({"b.mp4", "c.mp4"}));
    EXPECT_EQ(ReadDevice("b.mp4"), served[1]);
    EXPECT_EQ(ReadDevice("c.mp4"), served[2]);
    EXPECT_EQ(content->RequestCount("a.mp4"), 2u) << "two HEADs, no GET";
    EXPECT_FALSE(DownloadAllShown());
}

// The totals are divided by 1048576 and the fraction dropped: 1500000 is 1.43 and gives "1MB",
// 2621440 is 2.5 and gives "2MB". Below one megabyte the unit is 1024 bytes: 900000 is 878.9 and
// shows as 879 KB.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CarrierDataTest,
    ::testing::Values(CarrierCase{"AboveOneMegabyte", {400000, 500000, 600000}, "1MB"},
                      CarrierCase{"TwoAndAHalfMegabytes", {1048576, 1048576, 524288}, "2MB"},
                      CarrierCase{"BelowOneMegabyte", {200000, 300000, 400000}, "879 KB"}),
    [](const auto& info) { return std::string(info.param.name); });

// Losing the network during the probe gives a dialog with a retry. For "download all" the retry
// starts from the book as it is now; for a single video it repeats just that one.
TEST_F(DownloadTest, NotReachableAsksToRetryAndRetryReadsTheListAfresh) {
    const std::string a = Serve("a.mp4", 100000);
    const std::string b = Serve("b.mp4", 100000);
    // The test keeps the book so that it can add a video to it while the dialog is open.
    auto book = MakeBook("Book", Names({"a.mp4"}), false);
    Enter(book);

    // The network goes while the probe's second stage waits for the server.
    content->SetFault("booksData.json", {.stall = 300ms});
    Videos().DownloadAllVideos();
    // The request has reached the server but its answer is held back for 300 ms, and the network
    // must be switched off within that time for the probe to notice.
    ASSERT_TRUE(h.RunFor([&] { return content->RequestCount("booksData.json") == 1; }, 10));
    network.Set(eNetworkReachability::NotReachable);
    ASSERT_TRUE(h.RunFor([] { return NewestBox() != nullptr; }, 10));
    h.Step();
    MessageBox* box = NewestBox();
    EXPECT_EQ(box->titleText->GetText(), T("error_text"));
    EXPECT_EQ(box->messageText->GetText(), T("no_internet_access_text"));
    EXPECT_EQ(box->buttonText->GetText(), T("cancel_btn_text"));
    EXPECT_EQ(box->buttonTwoText->GetText(), T("retry_text"));
    EXPECT_FALSE(LoadingPanelOpen());
    EXPECT_EQ(content->RequestCount("a.mp4"), 0u);

    // The network and the server have to be well again before the button is pressed, since the
    // retry probes at once.
    network.Set(eNetworkReachability::ReachableViaLocalAreaNetwork);
    content->ClearFaults();
    // Added after the screen and the first attempt have read the list. b.mp4 can arrive only if
    // the retry reads it again.
    book->video_ru.push_back("b.mp4");
    Press(*box, 2);
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(events, Names({"a.mp4", "b.mp4"}));
    EXPECT_EQ(ReadDevice("a.mp4"), a);
    EXPECT_EQ(ReadDevice("b.mp4"), b);

    // A single video's retry repeats that video.
    Files::Remove(DevicePath("b.mp4"));
    events.clear();
    // booksData.json was already asked for by the first half, so without the reset the count would
    // never be the 1 waited for below.
    content->ResetRequestCounts();
    content->SetFault("booksData.json", {.stall = 300ms});
    Downloader().DownloadVideo("b.mp4");
    ASSERT_TRUE(h.RunFor([&] { return content->RequestCount("booksData.json") == 1; }, 10));
    network.Set(eNetworkReachability::NotReachable);
    ASSERT_TRUE(h.RunFor([] { return NewestBox() != nullptr; }, 10));
    h.Step();
    network.Set(eNetworkReachability::ReachableViaLocalAreaNetwork);
    content->ClearFaults();
    Press(*NewestBox(), 2);
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(events, Names({"b.mp4"}));
    EXPECT_EQ(ReadDevice("b.mp4"), b);
}

// The device has a network but the content server does not answer. That is a different message
// from the one for no network, and it offers only an OK, which leads back to the book selection.
TEST_F(DownloadTest, ProbeFailureShowsTheConnectionErrorAndDownloadsNothing) {
    Serve("a.mp4", 1000);
    // The address is changed before Enter, because the screen is set up from these settings; the
    // videos themselves are still served, so a download that went ahead would be counted.
    ScreenOptions s = VideoScreenOptions(content);
    s.content->downloadURL = ClosedPortUrl("booksData.json");
    settings = s;
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    Videos().DownloadAllVideos();
    ASSERT_TRUE(h.RunFor([] { return NewestBox() != nullptr; }, 10));
    h.Step();
    EXPECT_EQ(NewestBox()->messageText->GetText(), T("no_server_connection_text"));
    EXPECT_EQ(NewestBox()->buttonText->GetText(), T("ok"));
    EXPECT_FALSE(LoadingPanelOpen());
    // Runs on with the box still open, to catch a download that starts in spite of the failed
    // probe.
    h.RunFor([] { return false; }, 0.3);
    EXPECT_EQ(content->RequestCount("a.mp4"), 0u);
    EXPECT_TRUE(events.empty());
    Press(*NewestBox(), 1);
    h.Step();
    EXPECT_EQ(Screens::ActiveName(), "BookSelectionScene");
}

// A list without videos counts as complete, so the control is hidden, but calling the download
// directly still goes through the probe and must close its panel afterwards.
TEST_F(DownloadTest, EmptyListStillProbesAndOpensAndClosesThePanel) {
    Enter(MakeBook("Book", {}, false));
    EXPECT_FALSE(DownloadAllShown());
    EXPECT_TRUE(Downloader().CheckIfAllVideosExistOnDevice("Book", {}));
    Videos().DownloadAllVideos();
    // Waiting for the request as well as the closed panel makes sure that the probe really ran;
    // the closed panel alone could also mean that it never opened.
    ASSERT_TRUE(
        h.RunFor([&] { return content->RequestCount("booksData.json") == 1 && !LoadingPanelOpen(); }, 10));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(OpenBoxes().empty());
}

// The answer comes from the names and the folder alone. An id that belongs to no book changes
// nothing, one missing name makes the whole answer false, and "A.mp4" does not stand for "a.mp4".
TEST_F(DownloadTest, AllVideosExistOnlyWhenEveryNameIsInTheDeviceFolder) {
    Enter(MakeBook("Book", {}, false));
    PutOnDevice("a.mp4", "a");
    PutOnDevice("b.mp4", "b");
    EXPECT_TRUE(Downloader().CheckIfAllVideosExistOnDevice("any id", Names({"a.mp4", "b.mp4"})));
    EXPECT_TRUE(Downloader().CheckIfAllVideosExistOnDevice("", Names({"b.mp4"})));
    EXPECT_FALSE(Downloader().CheckIfAllVideosExistOnDevice("Book", Names({"a.mp4", "c.mp4"})));
    EXPECT_FALSE(Downloader().CheckIfAllVideosExistOnDevice("Book", Names({"A.mp4"})));
    EXPECT_FALSE(Downloader().CheckIfAllVideosExistOnDevice("Book", Names({".a.mp4.part"})));
}

// A name with a path in it is refused before a request is made, as an error of saving and not of
// downloading, and the batch goes on to the next video.
TEST_F(DownloadTest, NameThatIsNotAPlainFileNameIsNeitherFetchedNorWrittenOutsideTheFolder) {
    const std::string ok = Serve("ok.mp4", 100000);
    // The server does have the file, so a request that dropped the "../" would succeed and be
    // noticed.
    content.Write("evil.mp4", "evil");
    Enter(MakeBook("Book", Names({"../evil.mp4", "ok.mp4"}), false));
    Videos().DownloadAllVideos();
    ASSERT_TRUE(RunBatch());
    NoteBoxesFor(0.3);
    ASSERT_EQ(boxesSeen.size(), 1u);
    EXPECT_TRUE(StartsWith(boxesSeen[0], ErrorWhile("saving file"))) << boxesSeen[0];
    // The refused name raises its event like a failed download does.
    EXPECT_EQ(events, Names({"../evil.mp4", "ok.mp4"}));
    EXPECT_EQ(content->RequestCount("evil.mp4"), 0u);
    EXPECT_EQ(ReadDevice("ok.mp4"), ok);
    EXPECT_EQ(DeviceFileNames(), Names({"ok.mp4"}));
    EXPECT_FALSE(std::filesystem::exists(h.DataFolder().parent_path() / "evil.mp4"));
}

namespace {

// A video whose length the server tells nowhere: the body ends when the
// connection closes, and a HEAD carries no length either.
struct NoLengthCase {
    // Also used as the test's name suffix, so it must be unique and made of letters, digits and
    // underscores only, as GoogleTest requires.
    const char* name;
    const char* media;     // a generated test video
    bool japanese;         // the book needs a fourth (Japanese) track
    std::uint64_t shortBy; // bytes the server leaves out at the end
    // Takes precedence over shortBy, which is not looked at when this is set.
    bool half;             // or it stops halfway
    const char* refusal;   // what the message names; none: kept
};

// Makes a failing case show its name in GoogleTest's output.
void PrintTo(const NoLengthCase& c, std::ostream* os) {
    *os << c.name;
}

// The download fixture again, here with a NoLengthCase as its parameter.
class NoLengthTest : public DownloadTest, public ::testing::WithParamInterface<NoLengthCase> {};

// A media file that cannot be read gives an empty string, which the size check at the start of the
// test turns into a plain failure.
std::string MediaBytes(const char* name) {
    return Files::ReadAllText(testmedia::Media(name)).value_or("");
}

} // namespace

// With no length from the GET or the HEAD, the file itself has to show that it is whole and has
// the audio tracks the book needs. If not, nothing is kept, not even a part, and the box says what
// was wrong.
TEST_P(NoLengthTest, IsKeptOnlyWhenTheFileReadsAsTheWholeVideoTheBookNeeds) {
    const NoLengthCase& c = GetParam();
    const std::string bytes = MediaBytes(c.media);
    // Also guards the unsigned subtraction below: with fewer bytes than shortBy, the drop point
    // would wrap round to a huge number.
    ASSERT_GT(bytes.size(), 1000u);
    content.Write("a.mp4", bytes);
    contentserver::Fault fault{.closeDelimited = true, .headWithoutLength = true};
    // For a whole video neither branch is taken and no drop point is set.
    if (c.half)
        fault.dropAfterBytes = bytes.size() / 2;
    else if (c.shortBy)
        fault.dropAfterBytes = bytes.size() - c.shortBy;
    content->SetFault("a.mp4", fault);
    Enter(MakeBook("Book", Names({"a.mp4"}), c.japanese));
    Downloader().DownloadVideo("a.mp4");
    ASSERT_TRUE(RunBatch());
    NoteBoxesFor(0.2);
    const auto gets = content.Gets("a.mp4");
    ASSERT_EQ(gets.size(), 1u) << "a body that ended without an error is not fetched again";
    // The second value of the pair is the number of body bytes sent. For a whole video shortBy is
    // 0, so the same expression gives the full size.
    EXPECT_EQ(gets[0].second, c.half ? bytes.size() / 2 : bytes.size() - c.shortBy);
    if (!c.refusal) {
        // The message is built only when the check fails, so indexing the empty vector is never
        // reached when no box was seen.
        EXPECT_TRUE(boxesSeen.empty()) << boxesSeen[0];
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole video, as EXPECT_EQ
        // would.
        EXPECT_TRUE(ReadDevice("a.mp4") == bytes);
        EXPECT_EQ(DeviceFileNames(), Names({"a.mp4"}));
        EXPECT_TRUE(Info().BookVideos().at("a.mp4")->play->ActiveSelf());
        return;
    }
    EXPECT_TRUE(DeviceFileNames().empty()) << "neither the video nor a part";
    ASSERT_EQ(boxesSeen.size(), 1u);
    const std::string lead = ErrorWhile("downloading video") +
                             "the server did not say how long the video is, and the file that came is not "
                             "the whole video: ";
    EXPECT_EQ(boxesSeen[0].rfind(lead, 0), 0u) << boxesSeen[0];
    // The media check's finding follows the fixed lead, and only its telling words are looked for,
    // not its full text.
    EXPECT_NE(boxesSeen[0].find(c.refusal), std::string::npos) << boxesSeen[0];
    EXPECT_TRUE(Info().BookVideos().at("a.mp4")->download->ActiveSelf());
}

// The same three-track file is kept for an ordinary book and refused for a Japanese one, so the
// number of tracks is judged by the book and not by the file. A cut of only 100 bytes is refused
// as surely as one at half.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoLengthTest,
    ::testing::Values(NoLengthCase{"Whole", "tracks3.mp4", false, 0, false, nullptr},
                      NoLengthCase{"WholeWithFourTracksForAJapaneseBook", "tracks4.mp4", true, 0, false,
                                   nullptr},
                      NoLengthCase{"CutAtHalf", "tracks3.mp4", false, 0, true, "cut short"},
                      NoLengthCase{"ShortByAHundredBytes", "tracks3.mp4", false, 100, false, "cut short"},
                      NoLengthCase{"ThreeTracksForAJapaneseBook", "tracks3.mp4", true, 0, false,
                                   "3 audio tracks of the 4 the book needs"}),
    [](const auto& info) { return std::string(info.param.name); });

// On mobile data the size question says what the size queries found: the
// total, in kilobytes below a megabyte, "at least" that much when some
// queries failed or told no length, and no size when none did.
TEST_F(DownloadTest, TheSizeQuestionSaysWhatTheSizeQueriesFound) {
    // The expected ending is sizeText followed by the megabytes with "MB" when that number is
    // above zero; with both left blank the question names no size.
    struct Case {
        const char* name;
        std::size_t sizes[3];
        contentserver::Fault faultOfB;
        const char* sizeText;
        std::int32_t megabytes; // appended by the box as "NMB"
        bool allFail = false;   // a and c get b's fault too
    };
    // A lower bound is rounded down: without b.mp4 the total is 600000 bytes, 585.9 KB, shown as
    // "at least 585 KB". In the larger cases 2 MB and 1 MB make exactly 3, and with the 300000
    // bytes of b.mp4 known the total is 3.29 MB, shown as "3MB".
    const Case cases[] = {
        {"all known, under 1 MB", {200000, 300000, 400000}, {}, "879 KB", 0},
        {"one failed, under 1 MB", {200000, 300000, 400000}, {.status = 500}, "at least 585 KB", 0},
        {"one failed, over 1 MB", {2 << 20, 300000, 1 << 20}, {.status = 404}, "at least 3 MB", 0},
        {"one without a length", {2 << 20, 300000, 1 << 20}, {.headWithoutLength = true}, "at least 3 MB", 0},
        {"all known, over 1 MB", {2 << 20, 300000, 1 << 20}, {}, "", 3},
        {"none answered", {2 << 20, 300000, 1 << 20}, {.status = 503}, "", 0, true},
    };
    network.Set(eNetworkReachability::ReachableViaCarrierDataNetwork);
    const auto names = Names({"a.mp4", "b.mp4", "c.mp4"});
    // Entered once for all cases: each round ends with a refusal, so no video reaches the device
    // and the next round asks for all three sizes again.
    Enter(MakeBook("Book", names, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < 3; ++i)
            Serve(names[i], c.sizes[i]);
        content->ClearFaults();
        // The faults of the last round were just cleared, so b.mp4 alone gets the new one unless
        // the case wants all three queries to fail.
        for (const auto& name : names)
            if (name == "b.mp4" || c.allFail)
                content->SetFault(name, c.faultOfB);
        Videos().DownloadAllVideos();
        ASSERT_TRUE(h.RunFor([] { return NewestBox() != nullptr; }, 10));
        h.Step();
        MessageBox* box = NewestBox();
        EXPECT_EQ(box->messageText->GetText(),
                  T("download_videos_permission_message_text") + c.sizeText +
                      (c.megabytes > 0 ? std::to_string(c.megabytes) + "MB" : ""));
        // Refusing closes the question, so the next round's wait cannot mistake this box for its
        // own.
        Press(*box, 1);
        h.RunFor([] { return false; }, 0.1);
        ASSERT_TRUE(OpenBoxes().empty());
    }
}

// "Download all" asks the sizes several at a time, never more than the app
// allows against one server.
TEST_F(DownloadTest, SizeQueriesRunSeveralAtATimeAndAtMostEightAtOnce) {
    // Carrier data makes the app ask for the sizes, and the question box appears once the queries
    // are done, which gives the test a clear end to wait for.
    network.Set(eNetworkReachability::ReachableViaCarrierDataNetwork);
    std::vector<std::string> names;
    // Each answer is held for 400 ms so that queries overlap at the server. Eight at a time, 24 of
    // them take three rounds, about 1.2 seconds, against 9.6 one after another.
    for (int i = 0; i < 24; ++i) {
        names.push_back("v" + std::to_string(i) + ".mp4");
        Serve(names.back(), 1000);
        content->SetFault(names.back(), {.stall = 400ms});
    }
    Enter(MakeBook("Book", names, false));
    content->ResetRequestCounts();
    Videos().DownloadAllVideos();
    ASSERT_TRUE(h.RunFor([] { return NewestBox() != nullptr; }, 20));
    for (const auto& name : names)
        EXPECT_EQ(content->RequestCount(name), 1u) << "one HEAD for " << name;
    // Equality tests both sides: a higher peak breaks the limit, a lower one means that the
    // queries did not fill it.
    EXPECT_EQ(content->PeakConcurrentRequests(), std::size_t(DataDownloader::kSizeQueriesPerServer));
    // Pins the number itself, so changing the constant means changing this test as well.
    EXPECT_EQ(DataDownloader::kSizeQueriesPerServer, 8);
}

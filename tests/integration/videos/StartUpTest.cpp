// What the app does when it starts: the temporary files a killed run left
// in the device content folder go, and with the network switched off no
// request is made and nothing claims the internet is there.

#include "DownloadFixture.h"
#include "engine/io/ImageCodec.h"

#include <chrono>
#include <filesystem>

using namespace engine;
using namespace downloadtest;

namespace {

std::vector<std::string> Names(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

} // namespace

TEST_F(DownloadTest, StaleTemporaryFilesOfAKilledRunAreRemovedAtStart) {
    for (const char* name : {".a.mp4.part", ".my video.mp4.part", ".booksData.json.tmp-Ab3xYz",
                             ".booksData.json.tmp-000000", ".icon.jpg.tmp-q1w2e3"})
        PutOnDevice(name, "left over");
    // Not temporary files of ours: they stay.
    for (const char* name : {"a.mp4", ".part", "notes.tmp-Ab3xYz", ".hidden", "booksData.json"})
        PutOnDevice(name, "kept");
    Enter(MakeBook("Book", {}, false));
    EXPECT_EQ(DeviceFileNames(), Names({".hidden", ".part", "a.mp4", "booksData.json", "notes.tmp-Ab3xYz"}));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Removed a stale temporary file: .a.mp4.part"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Removed a stale temporary file: .booksData.json.tmp-Ab3xYz"));
}

TEST_F(DownloadTest, APartThatCanBeResumedIsKeptAtStartAndOtherPartsGo) {
    const std::string sidecar = R"({"url": "http://x/keep.mp4", "validator": "\"v1\"", "length": 1000})";
    PutOnDevice(".keep.mp4.part", std::string(100, 'k'));
    PutOnDevice(".keep.mp4.part.json", sidecar);
    PutOnDevice(".nosidecar.mp4.part", std::string(100, 'n'));
    PutOnDevice(".short.mp4.part", std::string(1000, 's')); // as long as the whole: nothing to resume
    PutOnDevice(".short.mp4.part.json", sidecar);
    PutOnDevice(".broken.mp4.part", std::string(100, 'b'));
    PutOnDevice(".broken.mp4.part.json", "{not json");
    PutOnDevice(".novalidator.mp4.part", std::string(100, 'v'));
    PutOnDevice(".novalidator.mp4.part.json", R"({"url": "http://x/a", "validator": "", "length": 1000})");
    PutOnDevice(".orphan.mp4.part.json", sidecar);
    PutOnDevice("whole.mp4", "the video");
    PutOnDevice(".whole.mp4.part", std::string(100, 'w'));
    PutOnDevice(".whole.mp4.part.json", sidecar);
    Enter(MakeBook("Book", {}, false));
    EXPECT_EQ(DeviceFileNames(), Names({".keep.mp4.part", ".keep.mp4.part.json", "whole.mp4"}));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Kept a partial download to resume: .keep.mp4.part"));
}

TEST_F(DownloadTest, WithTheNetworkSwitchedOffNothingIsAskedAndNothingSaysItIsThere) {
    network.Set(eNetworkReachability::NotReachable);
    // A downloaded catalogue with its icon: the start-up refresh runs.
    const std::string text = R"({"ru": "x", "uz": "x", "en": "x", "jp": ""})";
    PutOnDevice("booksData.json", R"([{"name": {"ru": "К", "uz": "K", "en": "Book", "jp": ""}, "subname": )" +
                                      text + R"(, "description": )" + text + R"(,
                                       "logo": {"ru": "icon.png", "uz": "icon.png", "en": "icon.png", "jp": ""},
                                       "video_ru": ["a.mp4"]}])");
    // The device icon must decode, or the catalogue does not count as stored.
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, 200);
    const auto jpeg = ImageCodec::EncodeJpeg(4, 4, rgba);
    PutOnDevice("icon.jpg", std::string(jpeg.begin(), jpeg.end()));
    PutOnDevice("icon.png", "png");
    Serve("a.mp4", 1000);
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    ASSERT_TRUE(h.RunFor([] { return DataDownloader::Instance()->IsReady(); }, 10));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Internet available: False"));

    // A download asks nothing either, and says there is no internet.
    Videos().DownloadAllVideos();
    ASSERT_TRUE(h.RunFor([] { return NewestBox() != nullptr; }, 10));
    h.Step();
    EXPECT_EQ(NewestBox()->messageText->GetText(), T("no_internet_access_text"));
    EXPECT_EQ(content->TotalRequestCount(), 0u);
    EXPECT_FALSE(h.Log().Has(eLogLevel::Info, "Internet available: True"));
    EXPECT_FALSE(Downloader().InternetAvailable());
    EXPECT_FALSE(LoadingPanelOpen());
}

// Parts that will never be resumed go at start: one untouched for longer
// than the app keeps parts, and, once the catalogue is read, one whose
// video no book lists any more. A fresh part of a listed video stays.
TEST_F(DownloadTest, PartsThatWillNeverBeResumedAreRemovedAtStart) {
    network.Set(eNetworkReachability::NotReachable);
    const std::string text = R"({"ru": "x", "uz": "x", "en": "x", "jp": ""})";
    PutOnDevice("booksData.json", R"([{"name": {"ru": "К", "uz": "K", "en": "Book", "jp": ""}, "subname": )" +
                                      text + R"(, "description": )" + text + R"(,
                                       "logo": {"ru": "icon.png", "uz": "icon.png", "en": "icon.png", "jp": ""},
                                       "video_ru": ["listed.mp4", "old.mp4"]}])");
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, 200);
    const auto jpeg = ImageCodec::EncodeJpeg(4, 4, rgba);
    PutOnDevice("icon.jpg", std::string(jpeg.begin(), jpeg.end()));
    PutOnDevice("icon.png", "png");
    auto resumablePart = [this](const std::string& name) {
        PutOnDevice("." + name + ".part", std::string(100, 'p'));
        PutOnDevice("." + name + ".part.json",
                    R"({"url": ")" + content.Url(name) + R"(", "validator": "\"v1\"", "length": 1000})");
    };
    resumablePart("listed.mp4");
    resumablePart("unlisted.mp4");
    resumablePart("old.mp4");
    // Untouched for 31 days; one of 29 days is still young enough.
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(Files::ToLocalPath(TempPath("old.mp4")),
                                     now - std::chrono::hours(24 * 31));
    std::filesystem::last_write_time(Files::ToLocalPath(TempPath("listed.mp4")),
                                     now - std::chrono::hours(24 * 29));

    Enter(MakeBook("Book", Names({"listed.mp4", "old.mp4"}), false));
    ASSERT_TRUE(h.RunFor([] { return DataDownloader::Instance()->IsReady(); }, 10));
    EXPECT_EQ(DeviceFileNames(),
              Names({".listed.mp4.part", ".listed.mp4.part.json", "booksData.json", "icon.jpg", "icon.png"}));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Removed a stale temporary file: .old.mp4.part"));
    EXPECT_TRUE(h.Log().Has(
        eLogLevel::Info, "Removed a partial download of a video no book lists any more: .unlisted.mp4.part"));
}

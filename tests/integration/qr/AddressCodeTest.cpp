// Codes that are web addresses of the app naming a video, read by the app's
// own scanner: an address of the app's site counts as the video it names;
// any other address is not valid and nothing is opened.

#include "QrTestSupport.h"

#include "app/MessageBox.h"
#include "catalogue/DataDownloader.h"
#include "engine/io/Files.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"
#include "player/QRVideoManager.h"
#include "support/TestMedia.h"
#include "support/UiText.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace engine;
using namespace qrtest;

namespace {

// The site is given as scheme and host without a path. The tests show that the path of a scanned
// address does not matter, but its scheme does.
scenes::AppSettings OnSite() {
    scenes::AppSettings s;
    s.siteOrigins = {"https://books.example.org"};
    return s;
}

class AddressCodeTest : public ::testing::Test {
  protected:
    // The settings go in when the harness is built, so that the reader gets them when its scene is
    // opened.
    AddressCodeTest() : s(HarnessOptions{.clock = eClockMode::FixedStep}, OnSite()) {}

    // Scanned names are looked up in this book, so it has to be set before a test opens the
    // reader.
    void SetUp() override { AppManager::Instance()->CurrentBook = FoxBook(kFoxVideos); }
    // Leaves the reader's scene first and steps so that its nodes can go, then waits for the media
    // pipelines to end. A pipeline still alive here would be a leak that reaches into the next
    // test.
    void TearDown() override {
        h.Load("BookSelectionScene");
        h.Step(2);
        EXPECT_TRUE(testmedia::NoPipelinesWithin(20.0));
        EXPECT_EQ(CameraFeed::LivePipelines(), 0);
    }

    // Looks the node up anew on each call instead of keeping a pointer, because a change of scene
    // replaces it. Returns null while no such node exists.
    QRVideoManager* Videos() {
        Node* n = h.Find("QRVideoManager");
        return n ? n->GetComponent<QRVideoManager>() : nullptr;
    }
    MessageBox* Box() { return AppManager::Instance()->messageBox.Get(); }
    // Puts a real, playable video under the wanted name into the app's data folder, replacing one
    // already there, so the player can open it from the device.
    void PutVideoOnDevice(const std::string& name) {
        std::filesystem::copy_file(std::string(BC_TEST_MEDIA_DIR) + "/tracks3.mp4", h.DataFolder() / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    QrScreens s;
    // A reference into s, so it must stay declared after it.
    Harness& h = s.h;
};

TEST_F(AddressCodeTest, AnAddressOfTheAppsSitePlaysTheVideoItNames) {
    PutVideoOnDevice("fox_forest_02.mp4");
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = s.Reader();
    EXPECT_EQ(reader->siteOrigins, OnSite().siteOrigins); // from the screen's settings
    const std::string expectedUrl = Files::PathJoin(DataDownloader::GetPathBasedOnOS(), "fox_forest_02.mp4");
    // The second address differs in everything that must not matter: capitals in scheme and host,
    // the default port 443 spelled out, a path, an extra parameter, and %5F, which decodes to an
    // underscore. Both have to lead to the same file.
    const char* codes[] = {
        "https://books.example.org/?v=fox_forest_02.mp4",
        "HTTPS://BOOKS.EXAMPLE.ORG:443/app/?v=fox%5Fforest%5F02.mp4&from=print",
    };
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(s.Scan(Frame(code)));
        // The reader keeps the scanned text as it was; only the video manager gets the name taken
        // out of it.
        EXPECT_EQ(reader->ScanResult(), code);
        EXPECT_EQ(Box(), nullptr);
        EXPECT_EQ(Videos()->VideoURL(), expectedUrl);
        EXPECT_NE(h.Find("VideoPanel"), nullptr);
        // The camera has to play again before the next code can be scanned, so the video is closed
        // and one step is run.
        Videos()->CloseVideo();
        h.Step();
        ASSERT_TRUE(reader->Feed()->IsPlaying());
    }
}

TEST_F(AddressCodeTest, OtherSitesAndAddressesNamingNoVideoOfTheBookAreNotValid) {
    // The video is on the device, so the addresses below that name it are turned down for the
    // address itself and not for a missing file.
    PutVideoOnDevice("fox_forest_02.mp4");
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = s.Reader();
    // In the second address everything before the @ is a user name and the host is what follows
    // it. In the fifth, %2F decodes to a slash, which makes the name ../fox_forest_02.mp4, and
    // that is not a name in the book.
    const char* codes[] = {
        "https://evil.example/?v=fox_forest_02.mp4",                   // another site
        "https://books.example.org@evil.example/?v=fox_forest_02.mp4", // which only seems ours
        "http://books.example.org/?v=fox_forest_02.mp4",               // not the site's scheme
        "https://books.example.org/?v=fox_forest_09.mp4",              // no video of the book
        "https://books.example.org/?v=..%2Ffox_forest_02.mp4",         // a path
        "https://books.example.org/",                                  // no video at all
    };
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(s.Scan(Frame(code)));
        ASSERT_NE(Box(), nullptr);
        EXPECT_EQ(Box()->titleText->GetText(), T("error_text"));
        EXPECT_EQ(Box()->messageText->GetText(), T("qr_code_not_valid_text"));
        // There is nothing to offer for such a code, so the box shows only its first button.
        EXPECT_FALSE(Box()->buttonTwoObj->ActiveSelf());
        EXPECT_TRUE(Videos()->VideoURL().empty());
        EXPECT_EQ(h.Find("VideoPanel"), nullptr);
        // Closing the box starts the camera again; the loop waits for that, since the next scan
        // needs a playing feed.
        h.Click(Box()->buttonOne->GetNode());
        ASSERT_TRUE(h.StepUntil([&] { return reader->Feed()->IsPlaying(); }, 60));
    }
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "The code is an address that names no video of this app"));
}

// An address naming another listed book's video offers that book; opened,
// the book's screen plays the video, and the address still in view is the
// code already handled there.
TEST_F(AddressCodeTest, AnAddressOfAnotherListedBooksVideoOpensThatBook) {
    auto cloud = std::make_shared<BookItem>();
    // The titles stand in the order Russian, Uzbek, English, Japanese; the last is empty, as this
    // book has no Japanese title.
    cloud->name = {"Облачко Нимбус", "Nimbus bulutcha", "Nimbus the Raincloud Goes to Town", ""};
    cloud->video_ru = {"cloud_town_01.mp4", "cloud_town_02.mp4"};
    auto* loc = LocalizationManager::Instance();
    // Registers the titles of both books under their ids, so that the box can name the other book
    // in the selected language.
    for (const auto& book : {AppManager::Instance()->CurrentBook, BookItemPtr(cloud)})
        loc->AddLocalizedBooksData(book->BookID(), "book_title", book->name, "book_subtitle", {},
                                   "book_description", {}, "book_icon", {});
    // The other book is found through this list, so it has to be filled before the scan.
    AppManager::Instance()->ListedBooks = {AppManager::Instance()->CurrentBook, cloud};
    PutVideoOnDevice("cloud_town_02.mp4");
    loc->SelectLanguage(3);
    ASSERT_TRUE(s.Open("QRReaderScene"));

    const std::string code = "https://books.example.org/?v=cloud_town_02.mp4";
    ASSERT_TRUE(s.Scan(Frame(code)));
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->titleText->GetText(), T("other_book_title_text"));
    EXPECT_EQ(Box()->messageText->GetText(),
              T("qr_code_other_book_text") + "Nimbus the Raincloud Goes to Town");
    // Unlike the box for a code that is not valid, this one shows its second button, which accepts
    // the offer and opens the book.
    ASSERT_TRUE(Box()->buttonTwoObj->ActiveSelf());
    h.Click(Box()->buttonTwo->GetNode());
    EXPECT_EQ(AppManager::Instance()->CurrentBook, cloud);
    // The scene changes while this steps, so the manager may be missing for a while and is tested
    // before its player is asked for.
    ASSERT_TRUE(h.StepUntil([&] { return Videos() && Videos()->Player(); }, 60));
    EXPECT_EQ(Videos()->VideoURL(), Files::PathJoin(DataDownloader::GetPathBasedOnOS(), "cloud_town_02.mp4"));
    // The reader is fetched again because the book's screen may have its own. The full address is
    // what it remembers, not the video's name, so the same code in view compares equal.
    EXPECT_EQ(s.Reader()->HandledCode(), code);
}

} // namespace

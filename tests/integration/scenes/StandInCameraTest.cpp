// The stand-in camera on the real QR reader screen with the pages the build
// prints: the open book's page, no code read before one is chosen, the
// chosen code read, and the camera moving off it once its video opens.

#include "scenes/StandInCamera.h"
#include "app/AppManager.h"
#include "catalogue/BookItem.h"
#include "engine/core/Node.h"
#include "engine/io/Files.h"
#include "engine/io/TextAssets.h"
#include "engine/media/CameraFeed.h"
#include "engine/sys/Permissions.h"
#include "engine/testing/Harness.h"
#include "engine/testing/TempFolder.h"
#include "qr/QDispatcher.h"
#include "qr/QRReader.h"
#include "scenes/Screens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace engine;
using scenes::StandInCamera;

namespace {

const std::string kPages = std::string(BC_GENERATED_CONTENT_DIR) + "/pages";

BookItemPtr PreloadedBook(const std::string& id) {
    auto books = ReadBooksData(*TextAssets::Load("preloaded-books.json"));
    for (auto& b : books->books)
        if (b->BookID() == id)
            return b;
    return nullptr;
}

} // namespace

TEST(StandInCameraTest, FindsTheBooksPagesByTheirPrintedNames) {
    const engine::TempFolder folder("bc-pages");
    const auto& dir = folder.Path();
    for (const char* name :
         {"01_stars_over_samarkand.png", "02_the_clockmaker_s_owl.png", "03_the_clockmaker_s_owl_2.png",
          "04_the_clockmaker_s_owl_extra.png", "05_the_clockmaker_s_owl.jpg", "the_clockmaker_s_owl.png"})
        std::ofstream(dir / name) << "x";
    const auto pages = StandInCamera::PagesOf(dir.string(), "The Clockmaker's Owl");
    std::vector<std::string> names;
    for (const auto& p : pages)
        names.push_back(std::filesystem::path(p).filename().string());
    EXPECT_EQ(names,
              (std::vector<std::string>{"02_the_clockmaker_s_owl.png", "03_the_clockmaker_s_owl_2.png"}));
    EXPECT_TRUE(StandInCamera::PagesOf(dir.string(), "No Such Book").empty());
}

TEST(StandInCameraTest, ShowsTheOpenBooksPageAndReadsOnlyTheChosenCode) {
    Harness h({.clock = eClockMode::WallClock});
    QDispatcher::Initialize();
    scenes::AppSettings settings;
    settings.cameraSource = scenes::AppSettings::kStandInCamera;
    settings.samplePagesFolder = kPages;
    scenes::RegisterScreens(settings);
    h.Load("LanguageSelectionScreen");
    h.Step();
    AppManager::Instance()->CurrentBook = PreloadedBook("The Clockmaker's Owl");
    ASSERT_TRUE(AppManager::Instance()->CurrentBook);
    h.Load("QRReaderScene");
    h.Step(2);
    auto* camera = h.Find("StandInCamera")->GetComponent<StandInCamera>();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(h.RunFor([&] { return camera->Ready(); }, 20));
    EXPECT_EQ(camera->VideosOnThePages(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(h.Find("PageChooser"));
    auto* reader = h.Find("QRReader")->GetComponent<QRReader>();
    const Texture first = camera->View();
    ASSERT_FALSE(first.IsEmpty());

    // The page's heading holds no code: nothing is read while nothing is chosen.
    ASSERT_TRUE(h.RunFor([&] { return reader->DecodesStarted() >= 5; }, 20));
    EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Info, "QR code read:"));
    // The still view went into the feed once; every frame after it is the
    // same picture again, neither copied nor uploaded.
    CameraFeed* feed = reader->Feed();
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->PicturesCopied(), 1u);
    EXPECT_GE(feed->FramesTaken(), 5u);
    const auto version = feed->Texture()->Version();
    const auto taken = feed->FramesTaken();
    ASSERT_TRUE(h.RunFor([&] { return feed->FramesTaken() >= taken + 2; }, 20));
    EXPECT_EQ(feed->Texture()->Version(), version);
    EXPECT_EQ(feed->PicturesCopied(), 1u);

    h.KeyPress(eKey::Digit2);
    EXPECT_EQ(camera->Selected(), 2);
    EXPECT_EQ(camera->View().Width(), first.Width()) << "one picture size, as a camera's";
    EXPECT_EQ(camera->View().Height(), first.Height());
    ASSERT_TRUE(
        h.RunFor([&] { return h.Log().Has(eLogLevel::Info, "QR code read: clockmakers_owl_02.mp4"); }, 20));
    EXPECT_EQ(feed->PicturesCopied(), 2u) << "the chosen code's view is copied in once";
    // Its video opened: the camera moves off the code.
    ASSERT_TRUE(h.RunFor([&] { return camera->Selected() == 0; }, 5));
    EXPECT_FALSE(h.Log().Has(eLogLevel::Info, "QR code read: clockmakers_owl_01.mp4"));

    // A video number the book does not have changes nothing.
    camera->Select(7);
    EXPECT_EQ(camera->Selected(), 0);
}

// Without camera access the QR screen shows no printed page and no code
// buttons that could do nothing: it says the camera is not allowed.
TEST(StandInCameraTest, WithoutCameraAccessNoPageAndNoCodeButtons) {
    Harness h({.clock = eClockMode::WallClock});
    QDispatcher::Initialize();
    scenes::AppSettings settings;
    settings.cameraSource = scenes::AppSettings::kStandInCamera;
    settings.samplePagesFolder = kPages;
    scenes::RegisterScreens(settings);
    Permissions::SetDenied(kCameraPermission, true);
    h.Load("LanguageSelectionScreen");
    h.Step();
    AppManager::Instance()->CurrentBook = PreloadedBook("The Clockmaker's Owl");
    h.Load("QRReaderScene");
    h.Step(3);
    EXPECT_EQ(h.Find("StandInCamera"), nullptr);
    EXPECT_EQ(h.Find("PageChooser"), nullptr);
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "QR screen: camera_denied_text"));
    Permissions::SetDenied(kCameraPermission, false);
}

// The device content store of DataDownloader: the folder's two path forms,
// exact presence checks, whole-file writes of plain names only, the
// catalogue-with-icons check and loading icons from the device.

#include "support/CatalogueFiles.h"
#include "support/DeviceFiles.h"
#include "support/LoopbackContent.h"
#include "support/TestScreens.h"
#include "support/UiText.h"

#include "engine/sys/SystemInfo.h"
#include "localization/LocalizationManager.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;

namespace {

const char* kBase = "http://content.test/public/files/";

class DeviceStoreTest : public ::testing::TestWithParam<ePlatformKind> {
  protected:
    void SetUp() override {
        SystemInfo::SetPlatformKindOverride(GetParam());
        AddScreens(h, {.dialogs = true, .content = ContentAddresses{"", kBase, ""}});
        h.Load("LanguageSelectionScreen");
        h.Step();
        dd = DataDownloader::Instance();
        ASSERT_NE(dd, nullptr);
    }
    std::string Folder() const { return h.DataFolder().string(); }
    // A device path as the app forms it.
    std::string DevicePath(const std::string& name) const {
        return Files::PathJoin(DataDownloader::GetPathBasedOnOS(), name);
    }
    std::size_t OpenBoxCount() const { return OpenBoxes().size(); }

    Harness h;
    DataDownloader* dd = nullptr;
};

} // namespace

TEST_P(DeviceStoreTest, FolderPathIsPlainOnPhonesAndAFileUrlOnTheDesktop) {
    const std::string path = DataDownloader::GetPathBasedOnOS();
    if (GetParam() == ePlatformKind::Desktop) {
        EXPECT_EQ(path, "file://" + Folder() + "/");
    } else {
        EXPECT_EQ(path, Folder());
        EXPECT_NE(path.back(), '/');
    }
}

TEST_P(DeviceStoreTest, FindsAFileOnlyByItsExactFullPath) {
    PutOnDevice("book1.jpg", "x");
    std::filesystem::create_directories(h.DataFolder() / "sub");
    PutOnDevice("sub/inner.jpg", "x");
    const std::string folder = DataDownloader::GetPathBasedOnOS();

    EXPECT_TRUE(dd->IsFileIsOnDevice(DevicePath("book1.jpg")));
    const std::string other =
        GetParam() == ePlatformKind::Desktop ? Folder() + "/book1.jpg" : "file://" + Folder() + "/book1.jpg";
    const std::string trimmed = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    const std::string notFound[] = {
        DevicePath("Book1.jpg"),       // letter case
        DevicePath("book1.JPG"),       //
        DevicePath("book1.jpg") + "/", // trailing separator
        trimmed + "//book1.jpg",       // doubled separator
        trimmed + "\\book1.jpg",       // another separator
        DevicePath("sub/inner.jpg"),   // inside a subfolder
        DevicePath("sub"),             // a folder is no file
        DevicePath("missing.jpg"),     //
        other,                         // the folder's other form
        "book1.jpg",                   // a bare name
    };
    for (const std::string& p : notFound)
        EXPECT_FALSE(dd->IsFileIsOnDevice(p)) << p;
}

TEST_P(DeviceStoreTest, SavesWholeFilesAndReplacesThemLeavingNothingElse) {
    EXPECT_TRUE(dd->SaveFile(DevicePath("empty.bin"), {}));
    ASSERT_TRUE(std::filesystem::exists(h.DataFolder() / "empty.bin"));
    EXPECT_EQ(std::filesystem::file_size(h.DataFolder() / "empty.bin"), 0u);

    const std::vector<std::uint8_t> first(5000, 7);
    const std::vector<std::uint8_t> second = {1, 2, 3};
    EXPECT_TRUE(dd->SaveFile(DevicePath("icon.jpg"), first));
    EXPECT_TRUE(dd->SaveFile(DevicePath("icon.jpg"), second));
    EXPECT_EQ(ReadDevice("icon.jpg"), std::string("\x01\x02\x03"));
    EXPECT_TRUE(dd->IsFileIsOnDevice(DevicePath("icon.jpg")));
    // No temporary file is left beside them, and no box was shown.
    EXPECT_EQ(DeviceFileNames(), (std::vector<std::string>{"empty.bin", "icon.jpg"}));
    EXPECT_EQ(OpenBoxCount(), 0u);
}

TEST_P(DeviceStoreTest, NamesThatAreNotPlainAreNeverFoundNorWritten) {
    // Files where a careless join would land: beside the folder and in a subfolder.
    const std::string outsideName = "bc-outside-" + h.DataFolder().filename().string();
    const auto outside = h.DataFolder().parent_path() / outsideName;
    std::filesystem::create_directories(h.DataFolder() / "a");
    PutOnDevice("a/b", "inner");
    std::ofstream(outside) << "outside";

    const std::string names[] = {"../" + outsideName, "a/b", "", ".", "..", "a\\b", "/rooted.jpg"};
    std::size_t boxes = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE("name '" + name + "'");
        EXPECT_FALSE(dd->IsFileIsOnDevice(DevicePath(name)));
        EXPECT_FALSE(dd->SaveFile(DevicePath(name), {9, 9, 9}));
        h.Step();
        ++boxes;
        ASSERT_EQ(OpenBoxCount(), boxes);
        MessageBox* box = NewestBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->titleText->GetText(), T("error"));
        EXPECT_TRUE(StartsWith(box->messageText->GetText(), ErrorWhile("saving file")))
            << box->messageText->GetText();
        EXPECT_GT(box->messageText->GetText().size(), (ErrorWhile("saving file")).size());
        EXPECT_EQ(box->buttonText->GetText(), T("ok"));
        EXPECT_FALSE(box->buttonTwoObj->ActiveSelf());
    }
    // A path outside the folder altogether.
    EXPECT_FALSE(dd->SaveFile((h.DataFolder().parent_path() / outsideName).string(), {1}));

    std::ifstream in(outside);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "outside");
    EXPECT_EQ(ReadDevice("a/b"), std::string("inner"));
    EXPECT_TRUE(DeviceFileNames().empty());
    std::filesystem::remove(outside);

    // The book's video presence check follows the same rule.
    EXPECT_FALSE(dd->CheckIfAllVideosExistOnDevice("Book", {"a/b"}));
    EXPECT_FALSE(dd->CheckIfAllVideosExistOnDevice("Book", {".."}));
}

TEST_P(DeviceStoreTest, AFailedWriteShowsTheSaveErrorAndKeepsWhatWasThere) {
    // A folder where the file should go: the write cannot replace it.
    std::filesystem::create_directories(h.DataFolder() / "icon.jpg");
    PutOnDevice("icon.jpg/keep", "kept");
    EXPECT_FALSE(dd->SaveFile(DevicePath("icon.jpg"), {1, 2, 3}));
    h.Step();
    ASSERT_EQ(OpenBoxCount(), 1u);
    const std::string message = NewestBox()->messageText->GetText();
    EXPECT_TRUE(StartsWith(message, ErrorWhile("saving file"))) << message;
    EXPECT_NE(message.find("icon.jpg"), std::string::npos) << message; // the failure's own text
    EXPECT_TRUE(std::filesystem::is_directory(h.DataFolder() / "icon.jpg"));
    EXPECT_EQ(ReadDevice("icon.jpg/keep"), std::string("kept"));
    EXPECT_TRUE(DeviceFileNames().empty());
    // The app goes on: the box closes and a later write works.
    h.Click(NewestBox()->buttonOne->GetNode());
    EXPECT_EQ(OpenBoxCount(), 0u);
    EXPECT_TRUE(dd->SaveFile(DevicePath("other.jpg"), {4}));
}

TEST_P(DeviceStoreTest, CatalogueWithIconsCheck) {
    const std::string base = kBase;
    struct Case {
        const char* what;
        std::optional<std::string> catalogue; // none: no "booksData.json"
        std::vector<std::string> files;
        bool expected;
        Language language = Language::English;
    };
    const std::vector<Case> cases = {
        {"no catalogue", std::nullopt, {"a.jpg"}, false},
        {"empty file", "", {}, true},
        {"empty array", "[]", {}, true},
        {"not a catalogue", "{\"books\": []}", {}, true},
        {"not JSON", "garbage", {}, true},
        {"every icon present",
         CatalogueJson({{"A", base + "a.jpg"}, {"B", base + "b.jpg"}}),
         {"a.jpg", "b.jpg"},
         true},
        {"second icon missing",
         CatalogueJson({{"A", base + "a.jpg"}, {"B", base + "b.jpg"}}),
         {"a.jpg"},
         false},
        // The icon step stores a.jpg for a.png: that is the name looked for.
        {"png stored as jpg", CatalogueJson({{"A", base + "a.png"}}), {"a.jpg"}, true},
        {"png under its served name only", CatalogueJson({{"A", base + "a.png"}}), {"a.png"}, false},
        // The icons of the current language: the Russian ones outside Japanese...
        {"only jp icon present",
         CatalogueJson({{"A", base + "a.jpg", "j", {}, base + "j.jpg"}}),
         {"j.jpg"},
         false},
        // ... and the Japanese ones in Japanese.
        {"Japanese with its icons",
         CatalogueJson({{"A", base + "a.jpg", "j", {}, base + "j.png"}}),
         {"j.jpg"},
         true,
         Language::Japanese},
        {"Japanese with the Russian icons only",
         CatalogueJson({{"A", base + "a.jpg", "j", {}, base + "j.png"}}),
         {"a.jpg"},
         false,
         Language::Japanese},
        // A book without an icon URL needs no icon file.
        {"no icon URL", CatalogueJson({{"A", ""}, {"B", base + "b.jpg"}}), {"b.jpg"}, true},
        // A repeated BookID shows (and stores) its first book's icon.
        {"repeated BookID",
         CatalogueJson({{"A", base + "a.jpg"}, {"A", base + "other.jpg"}}),
         {"a.jpg"},
         true},
        // A book the reader cannot read is not looked at.
        {"a bad book among good ones",
         R"([{"name": {"en": "A"}, "logo": {"ru": ")" + base + R"(a.jpg"}}, {"name": 5}])",
         {"a.jpg"},
         true},
        {"icon in a subfolder", CatalogueJson({{"A", base + "sub/a.jpg"}}), {"sub/a.jpg"}, false},
        {"icon above the folder", CatalogueJson({{"A", base + "../a.jpg"}}), {}, false},
        {"icon URL naming no file", CatalogueJson({{"A", base}}), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalizationManager::Instance()->SelectLanguage(static_cast<std::int32_t>(c.language));
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(h.DataFolder()))
            std::filesystem::remove_all(entry.path(), ec);
        if (c.catalogue)
            PutOnDevice("booksData.json", *c.catalogue);
        for (const std::string& f : c.files) {
            std::filesystem::create_directories((h.DataFolder() / f).parent_path());
            PutOnDevice(f, "icon");
        }
        EXPECT_EQ(dd->CheckIfBooksLoadedAndSavedToDevice(), c.expected);
        // The check changes nothing.
        if (c.catalogue) {
            EXPECT_EQ(ReadDevice("booksData.json"), *c.catalogue);
        }
    }
}

TEST_P(DeviceStoreTest, LoadsIconsFromTheDeviceAndTreatsDamagedOnesAsMissing) {
    TexturePtr tex;
    bool loaded = false;
    dd->TryLoadLogoFromDevice(tex, DevicePath("absent.jpg"), loaded);
    EXPECT_EQ(tex, nullptr);
    EXPECT_FALSE(loaded);

    PutOnDevice("icon.jpg", JpegIcon(40, 24, 1));
    dd->TryLoadLogoFromDevice(tex, DevicePath("icon.jpg"), loaded);
    ASSERT_NE(tex, nullptr);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(tex->Width(), 40);
    EXPECT_EQ(tex->Height(), 24);
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Loaded texture from device: " + DevicePath("icon.jpg")));
    // The same file again: the same texture, not a second decode.
    TexturePtr again;
    bool againLoaded = false;
    dd->TryLoadLogoFromDevice(again, DevicePath("icon.jpg"), againLoaded);
    EXPECT_TRUE(againLoaded);
    EXPECT_EQ(again.get(), tex.get());
    // A larger picture comes at most at the card's size.
    PutOnDevice("big.jpg", JpegIcon(1088, 624, 2));
    TexturePtr big;
    bool bigLoaded = false;
    dd->TryLoadLogoFromDevice(big, DevicePath("big.jpg"), bigLoaded);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Width(), 272);
    EXPECT_EQ(big->Height(), 156);

    // A damaged file is missing: nothing is set, and it is said once.
    PutOnDevice("broken.jpg", "not an image");
    for (int i = 0; i < 2; ++i) {
        TexturePtr broken;
        bool brokenLoaded = false;
        dd->TryLoadLogoFromDevice(broken, DevicePath("broken.jpg"), brokenLoaded);
        EXPECT_EQ(broken, nullptr);
        EXPECT_FALSE(brokenLoaded);
    }
    EXPECT_EQ(
        h.Log().Count(eLogLevel::Warning, "The icon on the device does not decode and counts as missing: " +
                                              DevicePath("broken.jpg")),
        1u);
    // Once the file is whole again it loads.
    PutOnDevice("broken.jpg", JpegIcon(8, 8, 3));
    TexturePtr mended;
    bool mendedLoaded = false;
    dd->TryLoadLogoFromDevice(mended, DevicePath("broken.jpg"), mendedLoaded);
    EXPECT_TRUE(mendedLoaded);
    ASSERT_NE(mended, nullptr);
    EXPECT_EQ(mended->Width(), 8);
}

INSTANTIATE_TEST_SUITE_P(Platforms, DeviceStoreTest,
                         ::testing::Values(ePlatformKind::Desktop, ePlatformKind::Mobile),
                         [](const auto& info) {
                             return info.param == ePlatformKind::Desktop ? std::string("Desktop")
                                                                         : std::string("Mobile");
                         });

TEST(IconFileNameTest, KeepsTheNameUpToItsLastDotAndEndsInJpg) {
    Harness h;
    AddScreens(h, {.dialogs = true, .content = ContentAddresses{"", kBase, ""}});
    h.Load("LanguageSelectionScreen");
    h.Step();
    DataDownloader* dd = DataDownloader::Instance();
    ASSERT_NE(dd, nullptr);
    const std::string base = kBase;
    const std::pair<std::string, std::string> cases[] = {
        {base + "book1.png", "book1.jpg"},
        {base + "book1.jpg", "book1.jpg"},
        {base + "book1.tar.gz", "book1.tar.jpg"},
        {base + "noext", "jpg"},
        {"", "jpg"},
        {base, "jpg"},
        {base + "sub/" + base + "x.png", "sub/x.jpg"}, // every occurrence goes
        {"http://elsewhere/x.png", "http://elsewhere/x.jpg"},
        {base + "../x.png", "../x.jpg"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(dd->IconFileName(url), name) << url;
}

// On a smaller window the card is drawn smaller: its icon texture is made at
// that size, while the stored file keeps the card's full size.
TEST(IconSizeTest, IconTexturesAreAtMostTheCardsSizeOnThisScreen) {
    Harness h({.width = 540, .height = 960});
    AddScreens(h, {.dialogs = true, .content = ContentAddresses{"", kBase, ""}});
    h.Load("LanguageSelectionScreen");
    h.Step();
    DataDownloader* dd = DataDownloader::Instance();
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(dd->IconStoreOptions().fitWithin, (ImageSize{272, 312}));
    EXPECT_EQ(dd->IconDecodeOptions().fitWithin, (ImageSize{136, 156}));
    PutOnDevice("big.jpg", JpegIcon(1088, 624, 2));
    TexturePtr tex;
    bool loaded = false;
    dd->TryLoadLogoFromDevice(tex, Files::PathJoin(DataDownloader::GetPathBasedOnOS(), "big.jpg"), loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(tex->Width(), 136);
    EXPECT_EQ(tex->Height(), 78);
}

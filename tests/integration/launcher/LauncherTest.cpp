// The launcher's parts: where the probe goes for a given content server, and
// the embedded content server when its preferred port is taken.

#include "ContentServer.h"
#include "engine/testing/TempFolder.h"
#include "launcher/ContentOrigin.h"
#include "launcher/DataFolderLock.h"
#include "launcher/EmbeddedContent.h"
#include "launcher/InstallPaths.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using launcher::ContentOrigin;

TEST(ContentOriginTest, TheRootOfTheContentServersSite) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://books.example.org/public/files/", "http://books.example.org/"},
        {"https://cdn.example.org:8443/a/b?c", "https://cdn.example.org:8443/"},
        {"HTTP://Books.Example.org", "http://Books.Example.org/"},
        {"http://reader:secret@books.example.org:81/files/", "http://books.example.org:81/"},
        {"http://[::1]:4000/public/files/", "http://[::1]:4000/"},
        {"ftp://books.example.org/", ""},
        {"books.example.org/public/files/", ""},
        {"http:///public/files/", ""},
        {"", ""},
    };
    for (const auto& [url, origin] : cases)
        EXPECT_EQ(ContentOrigin(url), origin) << url;
}

namespace {

class EmbeddedContentTest : public ::testing::Test {
  protected:
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(root / name, std::ios::binary) << text;
    }
    static std::string Get(int port, const std::string& path) {
        httplib::Client client("127.0.0.1", port);
        auto res = client.Get(("/public/files/" + path).c_str());
        return res && res->status == 200 ? res->body : "<no answer>";
    }
    // Another server already on a free port: the port the launcher would like.
    std::unique_ptr<contentserver::ContentServer> TakeAPort() {
        contentserver::ServerOptions so;
        so.port = 0;
        so.root = root;
        so.log = [](const std::string&) {};
        auto other = std::make_unique<contentserver::ContentServer>(so);
        EXPECT_TRUE(other->Start()) << other->LastError();
        return other;
    }
    engine::TempFolder folder{"bc-launcher"};
    std::filesystem::path root = folder.Path();
};

} // namespace

TEST_F(EmbeddedContentTest, ATakenPortGivesAnotherAndTheCatalogueNamesNoPort) {
    auto other = TakeAPort();
    const int taken = other->Port();
    const std::string sampleBase = "http://127.0.0.1:" + std::to_string(taken) + "/public/files/";
    Write("booksData.json",
          R"([{"logo": {"ru": ")" + sampleBase + R"(fox.jpg", "jp": ")" + sampleBase + R"(fox_jp.png"}}])");
    Write("fox.jpg", "icon");

    std::filesystem::path overlay;
    {
        launcher::EmbeddedContentOptions eo;
        eo.root = root;
        eo.preferredPort = taken;
        eo.sampleBaseUrl = sampleBase;
        launcher::EmbeddedContent embedded(eo);
        ASSERT_TRUE(embedded.Start()) << embedded.Error();
        EXPECT_NE(embedded.Port(), taken);
        EXPECT_NE(embedded.Notice().find("port " + std::to_string(taken) + " is in use"), std::string::npos)
            << embedded.Notice();
        EXPECT_NE(embedded.Notice().find(embedded.BaseUrl()), std::string::npos) << embedded.Notice();

        // Icons relative to the catalogue: no port in it at all.
        const std::string catalogue = Get(embedded.Port(), "booksData.json");
        EXPECT_EQ(catalogue, R"([{"logo": {"ru": "fox.jpg", "jp": "fox_jp.png"}}])");
        EXPECT_EQ(Get(embedded.Port(), "fox.jpg"), "icon");
        EXPECT_EQ(Get(taken, "booksData.json").find(embedded.BaseUrl()), std::string::npos)
            << "the folder's own catalogue is left as it is";
        overlay = embedded.OverlayFolder();
        EXPECT_TRUE(std::filesystem::exists(overlay / "booksData.json"));
    }
    EXPECT_FALSE(std::filesystem::exists(overlay)) << "the run's folder goes with the server";
}

TEST_F(EmbeddedContentTest, AFreePreferredPortServesTheCatalogueAsItIs) {
    auto probe = TakeAPort();
    const int port = probe->Port();
    probe.reset(); // free again
    Write("booksData.json", "[]");
    launcher::EmbeddedContentOptions eo;
    eo.root = root;
    eo.preferredPort = port;
    launcher::EmbeddedContent embedded(eo);
    ASSERT_TRUE(embedded.Start()) << embedded.Error();
    EXPECT_EQ(embedded.Port(), port);
    EXPECT_EQ(embedded.Notice(), "");
    EXPECT_TRUE(embedded.OverlayFolder().empty());
    EXPECT_EQ(Get(port, "booksData.json"), "[]");
}

TEST_F(EmbeddedContentTest, OnThePreferredPortTooTheCatalogueNamesNoPort) {
    auto probe = TakeAPort();
    const int port = probe->Port();
    probe.reset(); // free again
    const std::string sampleBase = "http://127.0.0.1:" + std::to_string(port) + "/public/files/";
    Write("booksData.json", R"([{"logo": {"ru": ")" + sampleBase + R"(fox.jpg"}, "video_ru": ["a.mp4"]}])");
    launcher::EmbeddedContentOptions eo;
    eo.root = root;
    eo.preferredPort = port;
    eo.sampleBaseUrl = sampleBase;
    launcher::EmbeddedContent embedded(eo);
    ASSERT_TRUE(embedded.Start()) << embedded.Error();
    EXPECT_EQ(embedded.Port(), port);
    EXPECT_EQ(embedded.Notice(), "");
    EXPECT_EQ(Get(port, "booksData.json"), R"([{"logo": {"ru": "fox.jpg"}, "video_ru": ["a.mp4"]}])");
}

TEST_F(EmbeddedContentTest, AMissingFolderIsAnErrorNotAnotherPort) {
    launcher::EmbeddedContentOptions eo;
    eo.root = root / "missing";
    eo.preferredPort = 0;
    launcher::EmbeddedContent embedded(eo);
    EXPECT_FALSE(embedded.Start());
    EXPECT_NE(embedded.Error().find("missing"), std::string::npos) << embedded.Error();
}

TEST(InstallPathsTest, AnInstallIsKnownByItsSharedDataFolder) {
    const engine::TempFolder folder("bc-prefix");
    const auto& prefix = folder.Path();
    std::filesystem::create_directories(prefix / "bin");
    EXPECT_EQ(launcher::InstalledDataFolder(prefix / "bin"), std::filesystem::path());
    std::filesystem::create_directories(prefix / "share" / "bookcompanion" / "assets");
    EXPECT_EQ(launcher::InstalledDataFolder(prefix / "bin"), prefix / "share" / "bookcompanion");
    // This test program runs from the build folder: no install.
    EXPECT_EQ(launcher::InstalledDataFolder(), std::filesystem::path());
    EXPECT_EQ(launcher::AssetsFolder(), std::filesystem::path(BC_ASSETS_DIR));
}

TEST(DataFolderLockTest, OneHolderPerFolderUntilItGoes) {
    const engine::TempFolder a("bc-lock-a");
    const engine::TempFolder b("bc-lock-b");
    using eResult = launcher::DataFolderLock::eResult;
    {
        launcher::DataFolderLock first;
        ASSERT_EQ(first.Take(a.Path()), eResult::Held) << first.Error();
        launcher::DataFolderLock second;
        EXPECT_EQ(second.Take(a.Path()), eResult::Taken);
        launcher::DataFolderLock other;
        EXPECT_EQ(other.Take(b.Path()), eResult::Held) << "another folder is another lock";
    }
    launcher::DataFolderLock after;
    EXPECT_EQ(after.Take(a.Path()), eResult::Held) << "the lock goes with its holder";
    launcher::DataFolderLock missing;
    EXPECT_EQ(missing.Take(a.Path() / "no" / "such"), eResult::Failed);
    EXPECT_NE(missing.Error().find("cannot open"), std::string::npos) << missing.Error();
}

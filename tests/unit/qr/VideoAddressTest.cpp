#include "qr/VideoAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kSites{"https://books.example.org", "http://127.0.0.1:4000/public/files/"};

TEST(VideoAddress, AddressesOfTheAppsSitesNameTheirVideo) {
    struct Case {
        const char* code;
        const char* name;
    };
    const Case cases[] = {
        {"https://books.example.org/?v=fox_forest_02.mp4", "fox_forest_02.mp4"},
        {"https://books.example.org/app/?v=fox_forest_02.mp4", "fox_forest_02.mp4"}, // the app at a path
        {"HTTPS://Books.Example.ORG/?v=fox_forest_02.mp4",
         "fox_forest_02.mp4"},                               // scheme and host in any case
        {"https://books.example.org:443/?v=a.mp4", "a.mp4"}, // the default port
        {"https://books.example.org/?v=fox%5Fforest%5f02.mp4", "fox_forest_02.mp4"}, // percent-encoded
        {"https://books.example.org/?v=%D0%BB%D0%B8%D1%81.mp4", "лис.mp4"},          // UTF-8 bytes
        {"https://books.example.org/?v=my+fox.mp4", "my fox.mp4"},                   // "+" is a space
        {"https://books.example.org/?lang=ru&v=a.mp4&x", "a.mp4"},                   // other parameters
        {"https://books.example.org/?v=a.mp4#top", "a.mp4"},                         // a fragment
        {"http://127.0.0.1:4000/?v=a.mp4", "a.mp4"},                                 // a site given as a URL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(VideoAddress::IsAddress(c.code));
        EXPECT_EQ(VideoAddress::VideoName(c.code, kSites), std::optional<std::string>(c.name));
    }
}

TEST(VideoAddress, OtherSitesAndAddressesNamingNoPlainVideoNameNothing) {
    const char* cases[] = {
        "https://evil.example/?v=fox_forest_02.mp4",         // another site
        "https://books.example.org.evil.example/?v=a.mp4",   // a name that only starts like ours
        "https://books.example.org@evil.example/?v=a.mp4",   // credentials before another host
        "https://evil.example\\@books.example.org/?v=a.mp4", // a backslash ends the host for a browser
        "http://books.example.org/?v=a.mp4",                 // another scheme is another site
        "https://books.example.org:8443/?v=a.mp4",           // another port
        "http://127.0.0.1:4001/?v=a.mp4",                    //
        "https://books.example.org/",                        // no name
        "https://books.example.org/?v=",                     // an empty name
        "https://books.example.org/?video=a.mp4",            // not the "v" parameter
        "https://books.example.org/?v=a.mp4&v=b.mp4",        // two names
        "https://books.example.org/?v=%2E%2E%2Fsecret.mp4",  // a path, encoded
        "https://books.example.org/?v=..",                   //
        "https://books.example.org/?v=C%3Aboot.mp4",         // a drive prefix
        "https://books.example.org/?v=a%2",                  // bad encoding
        "https://books.example.org/?v=a%zz.mp4",             //
        "ftp://books.example.org/?v=a.mp4",                  // not http
        "https:///?v=a.mp4",                                 // no host
    };
    for (const char* code : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(VideoAddress::VideoName(code, kSites), std::nullopt);
    }
    // Without sites of its own the app takes no address.
    EXPECT_EQ(VideoAddress::VideoName("https://books.example.org/?v=a.mp4", {}), std::nullopt);
    // A plain name is no address.
    EXPECT_FALSE(VideoAddress::IsAddress("fox_forest_02.mp4"));
    EXPECT_FALSE(VideoAddress::IsAddress("http"));
}

TEST(VideoAddress, OriginsCompareAsBrowsersDo) {
    EXPECT_EQ(VideoAddress::Origin("HTTPS://Books.Example.org:443/a/b?c"), "https://books.example.org");
    EXPECT_EQ(VideoAddress::Origin("http://127.0.0.1:80"), "http://127.0.0.1");
    EXPECT_EQ(VideoAddress::Origin("http://[::1]:4000/x"), "http://[::1]:4000");
    EXPECT_EQ(VideoAddress::Origin("http://host:/x"), "http://host");
    EXPECT_EQ(VideoAddress::Origin("http://host:12ab/"), "");
    EXPECT_EQ(VideoAddress::Origin("http://user@host/"), "");
    EXPECT_EQ(VideoAddress::Origin("file:///etc/passwd"), "");
}

TEST(VideoAddress, PrintedCodesReadBackAsTheirNames) {
    struct Case {
        const char* app;
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        {"https://books.example.org/", "fox_forest_02.mp4", "https://books.example.org/?v=fox_forest_02.mp4"},
        {"https://books.example.org", "a.mp4", "https://books.example.org/?v=a.mp4"},
        {"https://books.example.org/app/index.html", "a.mp4",
         "https://books.example.org/app/index.html?v=a.mp4"},
        {"https://books.example.org/", "my fox&co=1.mp4",
         "https://books.example.org/?v=my%20fox%26co%3D1.mp4"},
        {"https://books.example.org/", "лис.mp4", "https://books.example.org/?v=%D0%BB%D0%B8%D1%81.mp4"},
        {"https://books.example.org/", "a+b.mp4", "https://books.example.org/?v=a%2Bb.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = VideoAddress::CodeFor(c.app, c.name);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(VideoAddress::VideoName(code, {c.app}), std::optional<std::string>(c.name));
    }
}

} // namespace

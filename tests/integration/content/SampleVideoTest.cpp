// The sample videos made at build time: one per catalogue entry, with the audio tracks the
// player picks by language: Russian, Uzbek, English, and Japanese for a Japanese edition.

#include "ContentServer.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kCatalogue =
    std::filesystem::path(BC_GENERATED_CONTENT_DIR) / "files" / "booksData.json";
const std::filesystem::path kServedFolder = std::filesystem::path(BC_GENERATED_CONTENT_DIR) / "files";

// What was found out about one video. When ok is false, error says why and the other fields keep
// their defaults. audioLanguages has one entry per audio track, in the order the discoverer lists
// them.
struct VideoInfo {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    double seconds = 0;
    std::vector<std::string> audioLanguages;
};

// Blocks until the URI has been examined or ten seconds have passed. The discoverer, its result,
// the stream lists and the error are all owned here and released before returning.
VideoInfo DiscoverUri(const std::string& uri) {
    VideoInfo info;
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (!discoverer) {
        info.error = error ? error->message : "no discoverer";
        g_clear_error(&error);
        return info;
    }
    GstDiscovererInfo* result = gst_discoverer_discover_uri(discoverer, uri.c_str(), &error);
    // A failed discovery can still return a result object, so it is released after both branches.
    // The GError may be unset too, hence the fallback text.
    if (!result || gst_discoverer_info_get_result(result) != GST_DISCOVERER_OK) {
        info.error = error ? error->message : "not discovered";
    } else {
        info.ok = true;
        // Durations are in nanoseconds. Converting to double before the division keeps the
        // fraction: 7950000000 becomes 7.95, not 7.
        info.seconds = static_cast<double>(gst_discoverer_info_get_duration(result)) / GST_SECOND;
        GList* videos = gst_discoverer_info_get_video_streams(result);
        // Only the first video stream is measured; a file without one keeps a size of 0 x 0.
        if (videos) {
            auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
            info.width = static_cast<int>(gst_discoverer_video_info_get_width(video));
            info.height = static_cast<int>(gst_discoverer_video_info_get_height(video));
        }
        gst_discoverer_stream_info_list_free(videos);
        GList* audios = gst_discoverer_info_get_audio_streams(result);
        for (GList* it = audios; it; it = it->next) {
            const gchar* language =
                gst_discoverer_audio_info_get_language(GST_DISCOVERER_AUDIO_INFO(it->data));
            // An untagged track adds an empty string instead of being skipped, so it shows up in
            // the comparison. The text belongs to the stream info and is copied before that is
            // freed.
            info.audioLanguages.emplace_back(language ? language : "");
        }
        gst_discoverer_stream_info_list_free(audios);
    }
    g_clear_error(&error);
    if (result) {
        g_object_unref(result);
    }
    g_object_unref(discoverer);
    return info;
}

VideoInfo Discover(const std::filesystem::path& file) {
    // The URI is allocated for the caller, hence g_free once DiscoverUri is done with it.
    gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
    VideoInfo info = DiscoverUri(uri);
    g_free(uri);
    return info;
}

TEST(SampleVideoTest, EveryCatalogueVideoHasOneTrackPerLanguageOfItsBook) {
    // GStreamer must be initialised before a discoverer is made. Each test does so itself, since
    // either may run alone, and a repeated call does no harm.
    gst_init(nullptr, nullptr);
    std::ifstream file(kCatalogue, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const nlohmann::json books = nlohmann::json::parse(text.str(), nullptr, false);
    ASSERT_TRUE(books.is_array());

    for (const auto& book : books) {
        // An empty or absent jp name means the book has no Japanese edition, and its videos must
        // then have exactly three tracks.
        const bool japanese = !book["name"].value("jp", "").empty();
        // GStreamer names languages by their ISO 639-1 code where there is one.
        std::vector<std::string> expected{"ru", "uz", "en"};
        // The catalogue's key for Japanese is "jp", but the language code in the track is "ja".
        if (japanese) {
            expected.push_back("ja");
        }
        for (const auto& video : book["video_ru"]) {
            const auto path = kServedFolder / video.get<std::string>();
            ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << " was not made by sample-content";
            const VideoInfo info = Discover(path);
            ASSERT_TRUE(info.ok) << path << ": " << info.error;
            EXPECT_EQ(info.width, 320) << path;
            EXPECT_EQ(info.height, 240) << path;
            EXPECT_NEAR(info.seconds, 8.0, 0.2) << path;
            // Compares order as well as content, so the same languages in another order fail.
            EXPECT_EQ(info.audioLanguages, expected) << path;
        }
    }
}

// The player streams from the content server: GStreamer's HTTP source reads the file
// through the server's lengths and ranges and finds the same tracks.
TEST(SampleVideoTest, GStreamerReadsAVideoThroughTheServer) {
    gst_init(nullptr, nullptr);
    // Reading the file from disk first gives the values to compare with, and separates a broken
    // video from a fault in serving it.
    const auto local = Discover(kServedFolder / "paper_boat_01.mp4");
    ASSERT_TRUE(local.ok) << local.error;
    contentserver::ServerOptions options;
    options.port = 0;
    options.root = kServedFolder;
    options.log = [](const std::string&) {};
    contentserver::ContentServer server(options);
    ASSERT_TRUE(server.Start()) << server.LastError();

    const VideoInfo streamed = DiscoverUri(server.BaseUrl() + "paper_boat_01.mp4");

    ASSERT_TRUE(streamed.ok) << streamed.error;
    EXPECT_EQ(streamed.width, local.width);
    EXPECT_NEAR(streamed.seconds, local.seconds, 0.01);
    EXPECT_EQ(streamed.audioLanguages, local.audioLanguages);
    // Confirms that the data came through the server. The count is a lower bound because GStreamer
    // may fetch one file in several requests.
    EXPECT_GE(server.RequestCount("paper_boat_01.mp4"), 1u);
}

} // namespace

#include "engine/media/MediaProbe.h"

#include "engine/media/GstPtr.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/tag/tag.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace engine {

namespace {

std::string CodecOf(GstDiscovererStreamInfo* info) {
    const GstPtr<GstCaps> caps(gst_discoverer_stream_info_get_caps(info));
    if (!caps)
        return {};
    const GstPtr<char> description(gst_pb_utils_get_codec_description(caps.get()));
    return description ? description.get() : "";
}

} // namespace

MediaProbe::MediaProbe(int timeoutSeconds) {
    GError* e = nullptr;
    discoverer.reset(gst_discoverer_new(static_cast<GstClockTime>(timeoutSeconds) * GST_SECOND, &e));
    const std::string why = TakeErrorText(e, "no reason given");
    if (!discoverer)
        error = "GStreamer cannot make a discoverer: " + why;
}

MediaProbe::~MediaProbe() = default;

std::optional<MediaInfo> MediaProbe::Probe(const std::string& path, std::string* why) {
    auto fail = [&](std::string text) -> std::optional<MediaInfo> {
        if (why)
            *why = std::move(text);
        return std::nullopt;
    };
    if (!discoverer)
        return fail(error);
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    GError* e = nullptr;
    const GstPtr<char> uri(gst_filename_to_uri(absolute.c_str(), &e));
    if (!uri)
        return fail(TakeErrorText(e, "not a file name"));
    const GObjectPtr<GstDiscovererInfo> found(gst_discoverer_discover_uri(discoverer.get(), uri.get(), &e));
    const std::string unreadable = TakeErrorText(e, "not a media file");
    if (!found)
        return fail(unreadable);
    GstDiscovererInfo* info = found.get();

    switch (gst_discoverer_info_get_result(info)) {
    case GST_DISCOVERER_OK: {
        MediaInfo media;
        media.seconds = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        GList* videos = gst_discoverer_info_get_video_streams(info);
        for (GList* it = videos; it; it = it->next) {
            ++media.videoStreams;
            if (gst_discoverer_video_info_is_image(GST_DISCOVERER_VIDEO_INFO(it->data)))
                media.stillImage = true;
        }
        gst_discoverer_stream_info_list_free(videos);
        GList* audios = gst_discoverer_info_get_audio_streams(info);
        for (GList* it = audios; it; it = it->next) {
            auto* audio = GST_DISCOVERER_AUDIO_INFO(it->data);
            const gchar* language = gst_discoverer_audio_info_get_language(audio);
            media.audio.push_back({language ? language : "", CodecOf(GST_DISCOVERER_STREAM_INFO(audio)),
                                   static_cast<int>(gst_discoverer_audio_info_get_sample_rate(audio)),
                                   static_cast<int>(gst_discoverer_audio_info_get_channels(audio))});
        }
        gst_discoverer_stream_info_list_free(audios);
        return media;
    }
    case GST_DISCOVERER_MISSING_PLUGINS: {
        std::string missing;
        if (const gchar** details = gst_discoverer_info_get_missing_elements_installer_details(info))
            for (; *details; ++details)
                missing += std::string(missing.empty() ? "" : "; ") + *details;
        return fail("a plugin it needs is missing" + (missing.empty() ? "" : " (" + missing + ")"));
    }
    case GST_DISCOVERER_TIMEOUT:
        return fail("it took too long");
    default:
        return fail(unreadable);
    }
}

std::string MediaProbe::NormalisedLanguage(const std::string& tag) {
    std::string lower = tag;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A region or script after the language ("ru-RU", "pt_BR") does not change the language.
    if (const auto cut = lower.find_first_of("-_"); cut != std::string::npos)
        lower.resize(cut);
    if (lower.empty())
        return lower;
    if (const gchar* code = gst_tag_get_language_code_iso_639_1(lower.c_str()))
        return code;
    return lower;
}

} // namespace engine

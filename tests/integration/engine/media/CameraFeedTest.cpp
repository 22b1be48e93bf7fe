#include "engine/media/CameraFeed.h"
#include "QrEncoder.h"
#include "engine/media/GstInit.h"
#include "engine/media/QrDecoder.h"
#include "engine/testing/Harness.h"

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
using namespace qrcodes;
namespace fs = std::filesystem;

namespace {

constexpr double kDeadline = 15.0; // seconds of wall time for any wait

// A failed open leaves the stream in a failed state and turns the write into a no-op, so the one
// check at the end covers both.
bool WriteBytes(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// Encodes to memory first and then writes the file, with each step skipped once an earlier one has
// failed. The image must hold 8-bit RGBA without row padding, because the header promises that and
// the encoder is given the raw bytes.
bool WritePng(const fs::path& path, const Texture& image) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.Width());
    ihdr.height = static_cast<std::uint32_t>(image.Height());
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    // SPNG_FMT_PNG means the input already has the layout described by the header, so the byte
    // count must be width * height * 4; for 640 x 400 that is 1,024,000.
    bool ok = spng_encode_image(ctx, image.Pixels().data(), image.Pixels().size(), SPNG_FMT_PNG,
                                SPNG_ENCODE_FINALIZE) == 0;
    std::size_t size = 0;
    int err = 0;
    void* png = ok ? spng_get_png_buffer(ctx, &size, &err) : nullptr;
    ok = png && err == 0 && WriteBytes(path, png, size);
    // The buffer handed out by spng_get_png_buffer belongs to the caller, so freeing the context
    // does not cover it. After a failed encode it is null, which free accepts.
    free(png);
    spng_ctx_free(ctx);
    return ok;
}

bool WriteJpeg(const fs::path& path, const Texture& image) {
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 TurboJPEG allocates the output itself, which is why tjFree
    // releases it. Pitch 0 means tightly packed rows. 4:4:4 sampling keeps colour at full
    // resolution, so the small red and blue corners are not smeared by chroma subsampling.
    bool ok = tjCompress2(tj, image.Pixels().data(), image.Width(), 0, image.Height(), TJPF_RGBA, &jpeg,
                          &size, TJSAMP_444, 95, 0) == 0;
    ok = ok && WriteBytes(path, jpeg, size);
    tjFree(jpeg);
    tjDestroy(tj);
    return ok;
}

// A page as a camera would see it: the code, a red corner at the top left
// and a blue one at the bottom right (to tell rows and channels apart).
Texture PagePicture(const std::string& text, int w, int h) {
    Texture page = QrEncoder::CameraLikeFrame(w, h);
    // Centres a 240-pixel code: on a 640 x 400 page it goes to (200, 80). Both sides must be at
    // least 240, or the offsets turn negative.
    QrEncoder::ComposeRgba(page, QrEncoder::EncodeRgba(text, 240), (w - 240) / 2, (h - 240) / 2);
    auto& px = page.MutablePixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The two pointers walk in from opposite corners. For x = y = 0 on a 640 x 400 page
            // they are pixel 0 and pixel 255999. Alpha is left as the page has it.
            std::uint8_t* tl = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            tl[0] = 230, tl[1] = 20, tl[2] = 20;
            std::uint8_t* br = &px[(static_cast<std::size_t>(h - 1 - y) * w + (w - 1 - x)) * 4];
            br[0] = 20, br[1] = 20, br[2] = 230;
        }
    return page;
}

// Runs `producer ! filesink location=path` to its end.
bool WriteWithGst(const std::string& producer, const fs::path& path) {
    // Blocks the calling thread until the file is complete, the pipeline reports an error, or 20
    // seconds pass; only the first of these returns true.
    if (!EnsureGstInit())
        return false;
    GError* err = nullptr;
    // The path is set as a property later instead of being put into the description, so spaces or
    // quotes in it cannot upset the launch parser.
    const std::string description = producer + " ! filesink name=out";
    GstElement* pipeline = gst_parse_launch(description.c_str(), &err);
    // gst_parse_launch can report an error and still return a partly built pipeline, so both have
    // to be released here.
    if (err) {
        ADD_FAILURE() << err->message;
        g_error_free(err);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    // The lookup returns a new reference, which has to be dropped once the location is set. The
    // location must be in place before the pipeline starts and the sink opens its file.
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", path.c_str(), nullptr);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // End of stream has to pass through the muxer before shutdown, since container formats finish
    // their headers and indexes at that point. On a timeout the message is null and the result is
    // false.
    GstMessage* msg = gst_bus_timed_pop_filtered(
        bus, 20 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes, otherwise its
    // threads and file are not shut down properly.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// A short video of `frames` pictures at 30 per second.
bool WriteVideo(const fs::path& path, int frames) {
    // The moving ball makes successive pictures differ. Twelve frames at 30 per second last 0.4
    // seconds, so a test can see the file loop quickly.
    return WriteWithGst(
        "videotestsrc num-buffers=" + std::to_string(frames) +
            " pattern=ball ! video/x-raw,width=320,height=240,framerate=30/1 ! videoconvert ! "
            "avenc_mpeg4 ! matroskamux",
        path);
}

// Tightly packed RGBA with opaque alpha, the layout PushFrame is given and GetPixels32 is compared
// with.
std::vector<std::uint8_t> Solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4)
        px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    return px;
}

class CameraFeedTest : public ::testing::Test {
  protected:
    // Pipelines and producer threads run in real time, so the harness has to follow the wall clock
    // too.
    CameraFeedTest() : h(HarnessOptions{.clock = eClockMode::WallClock}) {}

    // Steps frames until the feed has taken `count` frames in total.
    bool WaitForFrames(CameraFeed& feed, std::uint64_t count) {
        // An error also ends the wait, so a broken source fails at once instead of using up the
        // deadline. That makes RunFor return true without enough frames, hence the second look at
        // the count.
        return h.RunFor([&] { return feed.FramesTaken() >= count || !feed.Error().empty(); }, kDeadline) &&
               feed.FramesTaken() >= count;
    }

    // The feeds are locals of the test bodies, so they are destroyed before this harness, which
    // steps them.
    Harness h;
};

} // namespace

TEST_F(CameraFeedTest, PushedFramesShowUpOnceAtTheNextFrameBegin) {
    CameraFeed feed(CameraSource::Pushed(), 1280, 720);
    // The requested 1280 x 720 is not reported as the size; until a picture arrives the feed shows
    // a 16 x 16 placeholder.
    EXPECT_EQ(feed.Width(), 16) << "placeholder size before the first frame";
    EXPECT_EQ(feed.Height(), 16);
    EXPECT_FALSE(feed.PushFrame(4, 2, Solid(4, 2, 1, 2, 3))) << "refused before Play";

    feed.Play();
    ASSERT_TRUE(feed.IsPlaying());
    h.Step();
    EXPECT_FALSE(feed.DidUpdateThisFrame());

    // Handed in from another thread, between two frames.
    std::thread producer([&] { EXPECT_TRUE(feed.PushFrame(4, 2, Solid(4, 2, 10, 20, 30))); });
    // Joining first guarantees the push has finished, so the unchanged state below is due to the
    // missing step and not to a slow thread.
    producer.join();
    EXPECT_FALSE(feed.DidUpdateThisFrame()) << "nothing changes before the next frame begins";
    EXPECT_EQ(feed.Width(), 16);
    h.Step();
    EXPECT_TRUE(feed.DidUpdateThisFrame());
    EXPECT_EQ(feed.Width(), 4);
    EXPECT_EQ(feed.Height(), 2);
    std::vector<std::uint8_t> pixels;
    feed.GetPixels32(pixels);
    EXPECT_EQ(pixels, Solid(4, 2, 10, 20, 30));
    // The CPU copy and the texture must hold the same bytes, not just similar pictures.
    EXPECT_EQ(feed.Texture()->Pixels(), pixels);
    h.Step();
    EXPECT_FALSE(feed.DidUpdateThisFrame()) << "a frame is new in one frame only";

    // Two frames between two steps: only the newer one is shown.
    const auto version = feed.Texture()->Version();
    ASSERT_TRUE(feed.PushFrame(4, 2, Solid(4, 2, 40, 40, 40)));
    ASSERT_TRUE(feed.PushFrame(4, 2, Solid(4, 2, 50, 60, 70)));
    // Pushing alone must not touch the texture; its version may change only once a step has begun.
    EXPECT_EQ(feed.Texture()->Version(), version);
    h.Step();
    EXPECT_TRUE(feed.DidUpdateThisFrame());
    // Three pushes were accepted but only two frames taken: the 40, 40, 40 one was replaced before
    // any step could take it.
    EXPECT_EQ(feed.FramesTaken(), 2u);
    feed.GetPixels32(pixels);
    EXPECT_EQ(pixels, Solid(4, 2, 50, 60, 70));

    // A 4 x 2 frame needs 4 * 2 * 4 = 32 bytes. In the next check an empty buffer does match a
    // zero width, so that refusal is about the size itself.
    EXPECT_FALSE(feed.PushFrame(4, 2, std::vector<std::uint8_t>(7))) << "wrong buffer size";
    EXPECT_FALSE(feed.PushFrame(0, 2, {}));
}

// The same picture again is a new frame with nothing copied: the texture
// keeps its version, so nothing is uploaded or drawn again.
TEST_F(CameraFeedTest, TheSamePicturePushedAgainIsAFrameWithoutACopy) {
    CameraFeed feed(CameraSource::Pushed(), 640, 480);
    EXPECT_FALSE(feed.PushSameFrame()) << "refused before Play";
    feed.Play();
    EXPECT_FALSE(feed.PushSameFrame()) << "refused before any picture";
    ASSERT_TRUE(feed.PushFrame(4, 2, Solid(4, 2, 10, 20, 30)));
    h.Step();
    ASSERT_TRUE(feed.DidUpdateThisFrame());
    const auto version = feed.Texture()->Version();

    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(feed.PushSameFrame());
        h.Step();
        EXPECT_TRUE(feed.DidUpdateThisFrame()) << i;
        h.Step();
        EXPECT_FALSE(feed.DidUpdateThisFrame()) << "a repeat is new in one frame only";
    }
    EXPECT_EQ(feed.FramesTaken(), 4u);
    EXPECT_EQ(feed.PicturesCopied(), 1u);
    EXPECT_EQ(feed.Texture()->Version(), version);
    std::vector<std::uint8_t> pixels;
    feed.GetPixels32(pixels);
    EXPECT_EQ(pixels, Solid(4, 2, 10, 20, 30));

    // A new picture after a repeat still comes in whole.
    ASSERT_TRUE(feed.PushSameFrame());
    ASSERT_TRUE(feed.PushFrame(4, 2, Solid(4, 2, 50, 60, 70)));
    h.Step();
    EXPECT_TRUE(feed.DidUpdateThisFrame());
    EXPECT_NE(feed.Texture()->Version(), version);
    feed.GetPixels32(pixels);
    EXPECT_EQ(pixels, Solid(4, 2, 50, 60, 70));
    h.Step();
    EXPECT_FALSE(feed.DidUpdateThisFrame()) << "the repeat went with the picture after it";

    // A repeat pushed before a stop is not shown after it.
    ASSERT_TRUE(feed.PushSameFrame());
    feed.Stop();
    EXPECT_FALSE(feed.PushSameFrame()) << "refused while stopped";
    feed.Play();
    h.Step();
    EXPECT_FALSE(feed.DidUpdateThisFrame());

    CameraFeed none(CameraSource::NoCamera(), 640, 480);
    EXPECT_FALSE(none.PushSameFrame()) << "only a pushed source takes repeats";
}

TEST_F(CameraFeedTest, FramesPushedWhileTheMainThreadRunsArriveWholeAndInOrder) {
    CameraFeed feed(CameraSource::Pushed(), 64, 48);
    feed.Play();
    // The flag and the counter are the only test variables both threads use, so they are atomic;
    // the results further down belong to the main thread alone.
    std::atomic<bool> stop{false};
    std::atomic<int> pushed{0};
    // Each frame is one grey level, rising frame by frame.
    std::thread producer([&] {
        // Levels stop at 249, which keeps grey values apart from the alpha value 255 that the
        // check below lets through.
        for (int level = 1; level < 250 && !stop.load(); ++level) {
            const auto w = static_cast<std::uint8_t>(level);
            if (feed.PushFrame(64, 48, Solid(64, 48, w, w, w)))
                ++pushed;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int lastLevel = 0;
    bool whole = true;
    bool rising = true;
    std::vector<std::uint8_t> pixels;
    h.RunFor(
        [&] {
            if (feed.DidUpdateThisFrame()) {
                feed.GetPixels32(pixels);
                // The first byte sets the level expected of the whole picture. A frame mixed from
                // two pushes would hold two levels and fail the comparison.
                const int level = pixels[0];
                whole = whole && std::all_of(pixels.begin(), pixels.end(), [&](std::uint8_t v) {
                            return v == level || v == 255; // alpha is 255
                        });
                // Gaps are allowed because a newer push replaces an untaken one: 5 followed by 8
                // passes, while 8 followed by 8 or by 7 fails.
                rising = rising && level > lastLevel;
                lastLevel = level;
            }
            // The producer may finish before its last frame is shown, so having pushed all 249
            // also ends the loop.
            return lastLevel >= 249 || pushed.load() >= 249;
        },
        kDeadline);
    // Set before the join, so that after a missed deadline the producer leaves its loop instead of
    // going through the remaining levels.
    stop = true;
    producer.join();
    EXPECT_TRUE(whole) << "a frame was taken while it was being written";
    EXPECT_TRUE(rising) << "a frame was taken twice or out of order";
    EXPECT_GT(feed.FramesTaken(), 0u);
    // Read after the join, when the count is final. Replaced frames make the number taken smaller
    // than the number pushed.
    EXPECT_LE(feed.FramesTaken(), static_cast<std::uint64_t>(pushed.load()));
}

TEST_F(CameraFeedTest, StopDropsAPendingFrameAndKeepsTheLastPicture) {
    CameraFeed feed(CameraSource::Pushed(), 640, 480);
    feed.Play();
    ASSERT_TRUE(feed.PushFrame(2, 2, Solid(2, 2, 9, 9, 9)));
    h.Step();
    ASSERT_TRUE(feed.DidUpdateThisFrame());

    // This frame is left waiting on purpose: no step comes between the push and the stop.
    ASSERT_TRUE(feed.PushFrame(2, 2, Solid(2, 2, 1, 1, 1)));
    feed.Stop();
    EXPECT_FALSE(feed.IsPlaying());
    // The frame taken by the last step was still marked as new; Stop clears that mark at once,
    // without a step.
    EXPECT_FALSE(feed.DidUpdateThisFrame());
    EXPECT_FALSE(feed.PushFrame(2, 2, Solid(2, 2, 3, 3, 3))) << "refused while stopped";
    h.Step(3);
    EXPECT_FALSE(feed.DidUpdateThisFrame());
    std::vector<std::uint8_t> pixels;
    feed.GetPixels32(pixels);
    // The nines are the last picture shown. Ones would mean the pending frame got through, threes
    // the refused one.
    EXPECT_EQ(pixels, Solid(2, 2, 9, 9, 9));

    feed.Play();
    h.Step();
    EXPECT_FALSE(feed.DidUpdateThisFrame()) << "the frame pushed before the stop is not shown";
    ASSERT_TRUE(feed.PushFrame(2, 2, Solid(2, 2, 5, 5, 5)));
    h.Step();
    EXPECT_TRUE(feed.DidUpdateThisFrame());
}

TEST_F(CameraFeedTest, APictureFileIsDeliveredAsACameraThatKeepsLookingAtIt) {
    const std::string text = "fox_forest_01.mp4";
    const Texture page = PagePicture(text, 640, 400);
    struct Case {
        const char* file;
        bool (*write)(const fs::path&, const Texture&);
    };
    // Both formats run through the same checks, so the limits used below must also allow for JPEG
    // losses.
    for (const Case& c : {Case{"page.png", &WritePng}, Case{"page.jpg", &WriteJpeg}}) {
        SCOPED_TRACE(c.file);
        const fs::path path = h.DataFolder() / c.file;
        ASSERT_TRUE(c.write(path, page));

        // The plain path goes through Parse, which has to recognise a picture file; value() throws
        // if it gives no source. The portrait request is larger than the picture either way round,
        // so no scaling is expected.
        CameraFeed feed(CameraSource::Parse(path.string()).value(), 1080, 1920, 30);
        feed.Play();
        ASSERT_TRUE(feed.IsPlaying()) << feed.Error();
        ASSERT_TRUE(WaitForFrames(feed, 3)) << "the picture keeps coming: " << feed.Error();
        EXPECT_TRUE(feed.Error().empty());
        // The same picture in every frame: decoded, copied and put on the
        // texture once; its pipeline (and the decoder's buffers) let go.
        const std::uint64_t version = feed.Texture()->Version();
        const std::uint64_t taken = feed.FramesTaken();
        // Three further frames must be counted while the copy count and texture version stand
        // still, which shows that repeats are delivered without new work.
        ASSERT_TRUE(WaitForFrames(feed, taken + 3));
        EXPECT_EQ(feed.PicturesCopied(), 1u);
        EXPECT_EQ(feed.Texture()->Version(), version) << "a repeated frame is not uploaded again";
        // An absolute zero, so this also relies on no other feed still holding a pipeline.
        EXPECT_EQ(CameraFeed::LivePipelines(), 0);
        EXPECT_TRUE(feed.IsPlaying());
        EXPECT_EQ(feed.Width(), 640) << "delivered at the picture's own size";
        EXPECT_EQ(feed.Height(), 400);
        EXPECT_EQ(feed.VideoRotationAngle(), 0);
        EXPECT_FALSE(feed.VideoVerticallyMirrored());

        std::vector<std::uint8_t> pixels;
        feed.GetPixels32(pixels);
        ASSERT_EQ(pixels.size(), 640u * 400u * 4u);
        std::string error;
        EXPECT_EQ(QrDecoder().Decode(pixels, feed.Width(), feed.Height(), &error), text) << error;
        // Rows top to bottom, bytes R, G, B, A.
        const std::uint8_t* topLeft = &pixels[(4 * 640 + 4) * 4];
        const std::uint8_t* bottomRight = &pixels[((400 - 5) * 640 + (640 - 5)) * 4];
        EXPECT_GT(topLeft[0], 190);
        EXPECT_LT(topLeft[2], 70);
        EXPECT_GT(bottomRight[2], 190);
        EXPECT_LT(bottomRight[0], 70);
        EXPECT_EQ(topLeft[3], 255);
    }
}

TEST_F(CameraFeedTest, ABiggerSourceIsScaledDownToTheRequestedSizeBeforeItIsCopied) {
    const std::string text = "fox_forest_02.mp4";
    struct Case {
        int width, height;                   // the picture
        int requestedWidth, requestedHeight; // the feed's
        int wantWidth, wantHeight;
    };
    // The longer side is held against the longer requested side and the shorter against the
    // shorter; the smaller ratio wins and is capped at 1. For 1200 x 1000 asked 640 x 480 the
    // ratios are 0.533 and 0.48, so the result is 576 x 480.
    const Case cases[] = {
        {1600, 1000, 640, 480, 640, 400}, // the longer side limits
        {1000, 1600, 640, 480, 400, 640}, // either way round
        {1600, 1000, 480, 640, 640, 400}, // a portrait request takes a landscape picture alike
        {1200, 1000, 640, 480, 576, 480}, // the shorter side limits
        {400, 300, 640, 480, 400, 300},   // small enough: its own size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " asked " +
                     std::to_string(c.requestedWidth) + "x" + std::to_string(c.requestedHeight));
        // Each case overwrites the same file, which works because the previous case's feed is gone
        // by the end of its iteration.
        const fs::path path = h.DataFolder() / "big.png";
        ASSERT_TRUE(WritePng(path, PagePicture(text, c.width, c.height)));
        CameraFeed feed(CameraSource::ImageFile(path.string()), c.requestedWidth, c.requestedHeight);
        feed.Play();
        ASSERT_TRUE(WaitForFrames(feed, 1)) << feed.Error();
        EXPECT_EQ(feed.Width(), c.wantWidth);
        EXPECT_EQ(feed.Height(), c.wantHeight);
        std::vector<std::uint8_t> pixels;
        feed.GetPixels32(pixels);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(c.wantWidth) * c.wantHeight * 4);
        std::string error;
        EXPECT_EQ(QrDecoder().Decode(pixels, feed.Width(), feed.Height(), &error), text) << error;
        // Still upright and unmirrored: red at the top left, blue at the bottom right.
        const std::uint8_t* topLeft = &pixels[(2 * static_cast<std::size_t>(c.wantWidth) + 2) * 4];
        const std::uint8_t* bottomRight =
            &pixels[((static_cast<std::size_t>(c.wantHeight) - 3) * c.wantWidth + (c.wantWidth - 3)) * 4];
        EXPECT_GT(topLeft[0], 150);
        EXPECT_LT(topLeft[2], 100);
        EXPECT_GT(bottomRight[2], 150);
        EXPECT_LT(bottomRight[0], 100);
    }

    // A video bigger than asked for, alike.
    const fs::path video = h.DataFolder() / "big.mkv";
    ASSERT_TRUE(WriteVideo(video, 6));
    CameraFeed feed(CameraSource::VideoFile(video.string()), 160, 160);
    feed.Play();
    ASSERT_TRUE(WaitForFrames(feed, 2)) << feed.Error();
    // The 320 x 240 video gives ratios of 0.5 and 0.667 against 160 x 160; the smaller one leads
    // to 160 x 120.
    EXPECT_EQ(feed.Width(), 160);
    EXPECT_EQ(feed.Height(), 120);
}

TEST_F(CameraFeedTest, AVideoFileLoopsAsTheCameraPicture) {
    const fs::path path = h.DataFolder() / "loop.mkv";
    ASSERT_TRUE(WriteVideo(path, 12));
    CameraFeed feed(CameraSource::VideoFile(path.string()), 640, 480);
    feed.Play();
    ASSERT_TRUE(feed.IsPlaying()) << feed.Error();
    // More distinct frames than the file holds: it started over.
    ASSERT_TRUE(WaitForFrames(feed, 20)) << feed.FramesTaken() << " frames; " << feed.Error();
    EXPECT_TRUE(feed.IsPlaying());
    EXPECT_EQ(feed.Width(), 320);
    EXPECT_EQ(feed.Height(), 240);
}

TEST_F(CameraFeedTest, MissingOrBrokenSourcesReportAnErrorAndDoNotPlay) {
    const fs::path sound = h.DataFolder() / "sound.wav";
    // A valid media file without any video stream, so it opens and is read but has no picture to
    // deliver.
    ASSERT_TRUE(WriteWithGst("audiotestsrc num-buffers=20 ! wavenc", sound));
    const fs::path broken = h.DataFolder() / "broken.png";
    {
        std::ofstream out(broken);
        out << "this is not a picture";
    }
    // The fragment must occur in the error text. For files that exist but cannot be used it is the
    // file's name, so the message has to say which source failed.
    struct Case {
        const char* what;
        CameraSource source;
        const char* fragment;
    };
    const std::vector<Case> cases = {
        {"missing picture", CameraSource::ImageFile((h.DataFolder() / "nope.png").string()), "not found"},
        {"missing video", CameraSource::VideoFile((h.DataFolder() / "nope.mp4").string()), "not found"},
        {"missing camera", CameraSource::Device("/dev/video97"), "not found"},
        {"no camera", CameraSource::NoCamera(), "no camera"},
        {"not a picture", CameraSource::ImageFile(broken.string()), "broken.png"},
        {"no picture stream", CameraSource::VideoFile(sound.string()), "sound.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so an error logged by an earlier source cannot satisfy the log
        // check.
        h.Log().Clear();
        const int pipelinesBefore = CameraFeed::LivePipelines();
        CameraFeed feed(c.source, 640, 480);
        feed.Play();
        // A broken file is only found out once GStreamer has read it.
        h.RunFor([&] { return !feed.Error().empty(); }, kDeadline);
        EXPECT_FALSE(feed.IsPlaying());
        EXPECT_NE(feed.Error().find(c.fragment), std::string::npos) << feed.Error();
        // The complete error text must appear in the log, not just the fragment.
        EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Error, feed.Error()));
        EXPECT_FALSE(feed.DidUpdateThisFrame());
        EXPECT_EQ(feed.Width(), 16);
        EXPECT_EQ(CameraFeed::LivePipelines(), pipelinesBefore) << "a failed pipeline is released";
        h.Step();
    }
}

TEST_F(CameraFeedTest, DestroyingAPlayingFeedReleasesItsPipeline) {
    const fs::path path = h.DataFolder() / "loop.mkv";
    ASSERT_TRUE(WriteVideo(path, 12));
    // Counted relative to this value, so the test does not depend on other pipelines being gone.
    const int before = CameraFeed::LivePipelines();
    {
        CameraFeed feed(CameraSource::VideoFile(path.string()), 640, 480);
        feed.Play();
        ASSERT_TRUE(WaitForFrames(feed, 2)) << feed.Error();
        EXPECT_EQ(CameraFeed::LivePipelines(), before + 1);

        // Stopped, it delivers nothing more but keeps its pipeline for Play.
        feed.Stop();
        const auto taken = feed.FramesTaken();
        // The condition is never true, so this simply runs frames for 0.2 seconds, time for about
        // six pictures if the feed were still delivering.
        h.RunFor([] { return false; }, 0.2);
        EXPECT_EQ(feed.FramesTaken(), taken);
        EXPECT_EQ(CameraFeed::LivePipelines(), before + 1);
        feed.Play();
        // The count carries on across the stop, so the target is built on the earlier value.
        ASSERT_TRUE(WaitForFrames(feed, taken + 2)) << "plays again after a stop: " << feed.Error();
    }
    EXPECT_EQ(CameraFeed::LivePipelines(), before) << "the destructor released the pipeline";
    h.Step(3); // the runtime no longer calls the destroyed feed
}

TEST_F(CameraFeedTest, ListsVideoNodesInCameraNumberOrder) {
    const fs::path dev = h.DataFolder() / "dev";
    fs::create_directories(dev);
    // Alphabetical order would put video10 before video2. The names without a number after
    // "video", and those with another prefix, must be left out.
    for (const char* name : {"video10", "video2", "video0", "videoX", "video", "audio0", "media0"})
        std::ofstream(dev / name) << "";
    std::vector<std::string> paths;
    for (const auto& d : CameraFeed::Devices(dev.string())) {
        paths.push_back(fs::path(d.path).filename().string());
        EXPECT_FALSE(d.canCapture) << "a plain file is no camera";
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"video0", "video2", "video10"}));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(CameraFeed::Devices((h.DataFolder() / "absent").string()).empty());
}

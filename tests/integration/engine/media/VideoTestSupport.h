#pragma once
// Shared by the video tests: the generated test videos, a wall-clock
// harness with one root node to put players on, and a recorder of a
// player's notifications that also checks they arrive on the main thread.

#include "engine/core/Node.h"
#include "engine/media/VideoPlayer.h"
#include "engine/testing/Harness.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace videotest {

using testmedia::kTrackTones;
using testmedia::Media;
using testmedia::NoPipelinesWithin;

struct Notifications {
    int prepared = 0;
    int started = 0;
    int ended = 0;
    int seeks = 0;
    int dropped = 0;
    int errors = 0;
    std::string lastError;
    bool offMainThread = false;
    // What the player said at the latest notifications of these kinds.
    bool preparedWhenNotified = false;
    double timeAtStarted = -1.0;
    double timeAtSeek = -1.0;

    int Total() const { return prepared + started + ended + seeks + dropped + errors; }

    void Attach(engine::VideoPlayer& p) {
        const auto mainThread = std::this_thread::get_id();
        auto check = [this, mainThread] { offMainThread |= std::this_thread::get_id() != mainThread; };
        p.prepareCompleted.AddListener([this, check, &p] {
            check();
            ++prepared;
            preparedWhenNotified = p.IsPrepared();
        });
        p.started.AddListener([this, check, &p] {
            check();
            ++started;
            timeAtStarted = p.Time();
        });
        p.loopPointReached.AddListener([this, check] { check(), ++ended; });
        p.seekCompleted.AddListener([this, check, &p] {
            check();
            ++seeks;
            timeAtSeek = p.Time();
        });
        p.frameDropped.AddListener([this, check] { check(), ++dropped; });
        p.errorReceived.AddListener([this, check](std::string message) {
            check();
            ++errors;
            lastError = std::move(message);
        });
    }
};

// A source no player can play, and its name in a failure.
struct UnplayableSource {
    const char* name;
    std::string url;
};

// The unplayable sources on the device: garbage bytes and a text file
// posing as a video (written into `folder`), a file that is not there (as a
// path and as a file URL), and no source at all.
inline std::vector<UnplayableSource> UnplayableDeviceSources(const std::filesystem::path& folder) {
    std::mt19937 rng(7);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage)
        c = static_cast<char>(rng());
    std::ofstream(folder / "garbage.mp4", std::ios::binary) << garbage;
    std::ofstream(folder / "notes.mp4") << "This is not a video.\n";
    const std::string missing = (folder / "missing.mp4").string();
    return {
        {"garbage bytes", (folder / "garbage.mp4").string()},
        {"text file", (folder / "notes.mp4").string()},
        {"missing file", missing},
        {"missing file URL", "file://" + missing},
        {"no source", ""},
    };
}

// The unplayable sources of a server at `base` ("http://host:port") that
// answers /page.mp4 with a web page: a file it does not have, that page,
// and a port nothing listens on.
inline std::vector<UnplayableSource> UnplayableHttpSources(const std::string& base) {
    return {
        {"not found", base + "/media/missing.mp4"},
        {"a web page", base + "/page.mp4"},
        // Port 1 (tcpmux) has no listener on a machine that runs tests.
        {"nothing listening", "http://127.0.0.1:1/tracks3.mp4"},
    };
}

// A wall-clock harness with a screen holding one root node, "Players".
class VideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pipelines of earlier tests are released off the main thread.
        ASSERT_TRUE(NoPipelinesWithin(10.0)) << "an earlier test left a pipeline behind";
        h.AddScreen("Video", [this] { root = &h.Rt().CreateRoot("Players"); });
        h.Load("Video");
    }

    // A player on its own child node, not playing on start, with `url`.
    engine::VideoPlayer& AddPlayer(const std::string& url, Notifications* notes = nullptr) {
        engine::Node& node = root->AddChild("Player");
        auto& p = node.AddComponent<engine::VideoPlayer>();
        p.playOnAwake = false;
        p.SetUrl(url);
        if (notes)
            notes->Attach(p);
        return p;
    }

    // Prepares and waits for the outcome.
    bool PrepareAndWait(engine::VideoPlayer& p, Notifications& n, double seconds = 10.0) {
        p.Prepare();
        return RunFor([&] { return n.prepared > 0 || n.errors > 0; }, seconds) && n.prepared > 0;
    }

    bool RunFor(const std::function<bool()>& done, double seconds) { return h.RunFor(done, seconds); }
    // Runs frames for `seconds` of wall time.
    void RunFrames(double seconds) {
        h.RunFor([] { return false; }, seconds);
    }

    // Plays each source on a player of its own and checks that it fails the
    // way every unplayable source must: one error, with a message, on the
    // main thread, never prepared nor started, and its pipeline let go
    // before the player is.
    void ExpectEachFailsOnce(const std::vector<UnplayableSource>& sources, double seconds = 15.0) {
        for (const UnplayableSource& c : sources) {
            SCOPED_TRACE(c.name);
            Notifications n;
            engine::VideoPlayer& p = AddPlayer(c.url, &n);
            p.Play();
            ASSERT_TRUE(RunFor([&] { return n.errors > 0; }, seconds));
            RunFrames(0.2);
            EXPECT_EQ(n.errors, 1);
            EXPECT_FALSE(n.lastError.empty());
            EXPECT_EQ(n.prepared, 0);
            EXPECT_EQ(n.started, 0);
            EXPECT_FALSE(n.offMainThread);
            EXPECT_FALSE(p.IsPrepared());
            EXPECT_FALSE(p.IsPlaying());
            EXPECT_TRUE(NoPipelinesWithin(5.0));
            p.GetNode().Destroy();
        }
    }

    engine::Harness h{engine::HarnessOptions{.clock = engine::eClockMode::WallClock}};
    engine::Node* root = nullptr;
};

} // namespace videotest

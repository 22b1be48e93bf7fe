#pragma once
// Shared by the video tests: the generated test videos, a wall-clock
// harness with one root node to put players on, and a recorder of a
// player's notifications that also checks they arrive on the main thread.

#include "engine/core/Node.h"
#include "engine/media/VideoPlayer.h"
#include "support/TestMedia.h"
#include "engine/testing/Harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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

    engine::Harness h{engine::HarnessOptions{.clock = engine::eClockMode::WallClock}};
    engine::Node* root = nullptr;
};

} // namespace videotest

// The audio track the reader hears is the one of their language: on real
// GStreamer, with the test videos whose tracks carry distinct tones.

#include "PlayerFixture.h"

using namespace engine;
using namespace playertest;

namespace {

struct TrackCase {
    const char* name;
    const char* file;
    bool japaneseBook;
    int language; // Russian 1, Uzbek 2, English 3, Japanese 4
    std::uint16_t controlled;
    std::uint16_t heard;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
    *os << c.name;
}

const TrackCase kTrackCases[] = {
    {"Russian3", "tracks3.mp4", false, 1, 3, 0},
    {"Uzbek3", "tracks3.mp4", false, 2, 3, 1},
    {"English3", "tracks3.mp4", false, 3, 3, 2},
    {"Russian4", "tracks4.mp4", true, 1, 4, 0},
    {"Uzbek4", "tracks4.mp4", true, 2, 4, 1},
    {"English4", "tracks4.mp4", true, 3, 4, 2},
    {"Japanese4", "tracks4.mp4", true, 4, 4, 3},
    // A book without a Japanese track, read in Japanese: the English track.
    {"Japanese3", "tracks3.mp4", false, 4, 3, 2},
};

class LanguageTrackTest : public PlayerTest, public ::testing::WithParamInterface<TrackCase> {};

} // namespace

TEST_P(LanguageTrackTest, TheLanguagesTrackIsTheOneHeard) {
    const TrackCase& c = GetParam();
    Enter(MakeBook("Tones", {c.file}, c.japaneseBook));
    LocalizationManager::Instance()->SelectLanguage(c.language);

    Videos()->StartPlayingVideo(Media(c.file));
    VideoPlayer* p = Player();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->AudioOutputMode(), eVideoAudioOutputMode::AudioSource);
    ASSERT_EQ(p->ControlledAudioTrackCount(), c.controlled);
    for (std::uint16_t i = 0; i < c.controlled; ++i)
        EXPECT_EQ(p->IsAudioTrackEnabled(i), i == c.heard) << "track " << i;
    ASSERT_NE(Videos()->Audio(), nullptr);
    EXPECT_EQ(p->GetTargetAudioSource(c.heard), Videos()->Audio());
    EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Warning, "is not controlled"));

    ASSERT_TRUE(WaitUntilPlaying()) << "the video did not start";
    EXPECT_TRUE(Videos()->Audio()->IsPlaying());
    capture->Clear();
    ASSERT_TRUE(RunFor([&] { return capture->Seconds() > 0.8; }, 10));
    const auto tone = capture->DominantTone(kTrackTones, 0.5);
    ASSERT_TRUE(tone.has_value()) << "silence";
    EXPECT_EQ(*tone, kTrackTones[c.heard]);
    // Only that track: the others are not mixed in.
    for (std::size_t i = 0; i < kTrackTones.size(); ++i) {
        if (i != c.heard) {
            EXPECT_LT(capture->ToneAmplitude(kTrackTones[i], 0.5), 0.02)
                << kTrackTones[i] << " Hz is heard too";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTrackTest, ::testing::ValuesIn(kTrackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sample content's videos carry the same tones under their spoken lines.
TEST_F(PlayerTest, SampleVideoOfAFourTrackBookPlaysTheJapaneseTrack) {
    const std::string file = std::string(BC_GENERATED_CONTENT_DIR) + "/files/fox_forest_01.mp4";
    ASSERT_TRUE(std::filesystem::exists(file)) << "the sample videos are made at build time";
    Enter(MakeBook("Ferris Fox and the Forest of Lanterns", {"fox_forest_01.mp4"}, true));
    LocalizationManager::Instance()->SelectLanguage(4);
    Videos()->StartPlayingVideo(file);
    ASSERT_TRUE(WaitUntilPlaying());
    capture->Clear();
    ASSERT_TRUE(RunFor([&] { return capture->Seconds() > 1.2; }, 10));
    EXPECT_EQ(capture->DominantTone(kTrackTones, 1.0), std::optional<double>(1100.0));
}

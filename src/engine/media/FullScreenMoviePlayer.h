#pragma once
// FullScreenMoviePlayer: the system's own movie player. Play() opens a
// window-filling overlay over everything else (a UI root of its own, drawn
// after and hit before every other canvas) on a black background, with the
// picture fitted inside keeping its aspect ratio, and plays the video there.
//
// Controls by mode:
//   Full           play/pause, a seek bar (press or drag to seek), the time,
//                  and a close control
//   Minimal        the seek bar and the close control
//   CancelOnInput  none; a tap anywhere closes
//   Hidden         none
// In every mode the back key (Escape) closes it, the end of the video closes
// it, and a video that cannot be played shows the reason with a close
// control. Closing destroys the overlay and its player at the end of the
// frame. One movie at a time: Play() while one is open replaces it.
// The overlay belongs to the current screen and goes with it.

#include <string>

namespace engine {

class VideoPlayer;

enum class eFullScreenMovieControlMode { Full, Minimal, CancelOnInput, Hidden };

class FullScreenMoviePlayer {
  public:
    // Names of the overlay's nodes.
    static constexpr const char* kRootName = "Canvas";
    static constexpr const char* kOverlayName = "FullScreenMovie";
    static constexpr const char* kPictureName = "FullScreenMoviePicture";
    static constexpr const char* kPlayPauseName = "FullScreenMoviePlayPause";
    static constexpr const char* kSeekBarName = "FullScreenMovieSeekBar";
    static constexpr const char* kTimeName = "FullScreenMovieTime";
    static constexpr const char* kCloseName = "FullScreenMovieClose";
    static constexpr const char* kMessageName = "FullScreenMovieMessage";

    static void Play(const std::string& url,
                     eFullScreenMovieControlMode controlMode = eFullScreenMovieControlMode::Full);
    // A movie is open and not closing.
    static bool IsOpen();
    static void Close();
    // The open movie's player, or null.
    static VideoPlayer* Player();
};

} // namespace engine

#pragma once
// The C functions between the web CameraFeed and its page side
// (WebCamera.js). Main thread only.

namespace engine {
// The kinds of a camera failure the page reports.
constexpr int kCameraDenied = 1;  // the reader (or the browser) refused the permission
constexpr int kCameraMissing = 2; // no camera, or none that gives a picture
constexpr int kCameraFailed = 3;  // anything else (the camera is busy, it went away)
} // namespace engine

extern "C" {
// Asks for the rear camera at about `width` x `height`; frames of at most
// `maxWidth` x `maxHeight` (keeping their shape) at most `fps` a second go
// to bc_camera_on_frame. 0 when the page has no getUserMedia.
int bc_camera_open(int width, int height, int maxWidth, int maxHeight, int fps);
// Stops the camera's tracks and forgets it.
void bc_camera_close(int id);
}

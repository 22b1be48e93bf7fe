#pragma once
// The C functions between the web CameraFeed and its page side
// (WebCamera.js), and what the web backend asks of the cameras. Main
// thread only.

namespace engine {
// The kinds of a camera failure the page reports.
constexpr int kCameraDenied = 1;  // the reader (or the browser) refused the permission
constexpr int kCameraMissing = 2; // no camera, or none that gives a picture
constexpr int kCameraFailed = 3;  // anything else (the camera is busy, it went away)

class Texture;
namespace detail {
// The camera (its id, 0: none) whose preview `texture` stands for: the
// texture has the picture's size but stays transparent, and where it is
// drawn the page shows the camera's preview element under the canvas.
int PageCameraShownBy(const Texture* texture);
} // namespace detail
} // namespace engine

extern "C" {
// Asks for the rear camera at about `width` x `height`; pictures of at most
// `maxWidth` x `maxHeight` (keeping their shape), at most one every 0.2 s,
// go to bc_camera_on_frame. 0 when the page has no getUserMedia.
int bc_camera_open(int width, int height, int maxWidth, int maxHeight, int fps);
// Stops the camera's tracks and forgets it (or the still picture it left).
void bc_camera_close(int id);
// Stops the camera's tracks; a still copy of its last picture stays where
// the preview is shown (bc_camera_place/hide) until bc_camera_close.
void bc_camera_freeze(int id);
// Shows the camera's preview under the page's canvas at a box of the canvas
// (pixels, before the turn), turned counterclockwise by `degrees` about its
// centre after mirroring, at opacity `alpha`; or hides it.
void bc_camera_place(int id, double x, double y, double w, double h, double degrees, int flipX, int flipY,
                     double alpha);
void bc_camera_hide(int id);
}

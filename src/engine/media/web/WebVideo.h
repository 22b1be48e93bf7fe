#pragma once
// The C functions between the web VideoPipeline and its page side
// (WebVideo.js), and what the web backend asks of the pipelines. Main
// thread only.

extern "C" {
// A video element fed from `uri` ("file:///path" or a URL) with the picture
// and audio track `audioIndex` (the first one when out of range).
int bc_video_create(const char* uri, int audioIndex);
void bc_video_destroy(int id);
int bc_video_play(int id);
int bc_video_pause(int id);
int bc_video_seek(int id, double seconds);
// 1 when another track was chosen after the start (the element is fed again).
int bc_video_select_audio(int id, int index);
void bc_video_set_volume(int id, double volume, int mute);
// out: position, duration, width, height, fps, audio count, video count, audio index.
void bc_video_state(int id, double* out);
// The next event's kind (-1: none); its text into `text`.
int bc_video_pop_event(int id, char* text, int capacity);
// 1 when the element has a new picture or time: out = width, height, seconds.
int bc_video_frame(int id, double* out);
// Shows the element under the page's canvas at a box of the canvas (pixels,
// before the turn), turned counterclockwise by `degrees` about its centre
// after mirroring, at opacity `alpha`; or hides it.
void bc_video_place(int id, double x, double y, double w, double h, double degrees, int flipX, int flipY,
                    double alpha);
void bc_video_hide(int id);
}

namespace engine {
class Texture;
namespace detail {
// The video element (its id, 0: none) whose picture `texture` stands for:
// the texture has the picture's size but stays transparent, and where it is
// drawn the page shows that element under the canvas.
int PageVideoShownBy(const Texture* texture);
} // namespace detail
} // namespace engine

#pragma once
// The C functions between the web VideoPipeline and its page side
// (WebVideo.js). Main thread only.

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
// out: width, height, time of a new picture; with `pixels`, its RGBA copied.
int bc_video_frame(int id, unsigned char* pixels, int width, int height, double* out);
}

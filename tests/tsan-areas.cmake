# Areas run again under the thread sanitizer, as <kind>_<area>: the thread
# pool and dispatcher, the HTTP client's network thread, and everything that
# takes frames or messages from GStreamer's streaming threads (camera, video
# player, the QR reader and player screens).
set(BC_TSAN_AREAS unit_core unit_media unit_qr integration_camera integration_net integration_video
    integration_player integration_screens)

# Areas run again under the thread sanitizer, as <kind>_<area>: the thread
# pool and dispatcher, the HTTP client's network thread, and everything that
# takes frames or messages from GStreamer's streaming threads (camera, video
# player, the QR reader and player screens).
set(BC_TSAN_AREAS unit_engine_core unit_engine_sys unit_engine_media unit_qr integration_engine_media
    integration_engine_net integration_qr integration_player integration_screens)

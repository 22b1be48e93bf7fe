# Areas run again under the thread sanitizer, as <kind>_<area>.
set(BC_TSAN_AREAS unit_core unit_media unit_qr integration_camera integration_net)
# Areas whose tests run GStreamer pipelines (unit_qr: the camera and the
# video player of the QR screen): they read tests/tsan.supp.
set(BC_TSAN_SUPPRESSED_AREAS integration_camera unit_qr)

# Areas run again under the thread sanitizer, as <kind>_<area>.
set(BC_TSAN_AREAS unit_core unit_media integration_camera integration_net)
# Areas whose tests run GStreamer pipelines: they read tests/tsan.supp.
set(BC_TSAN_SUPPRESSED_AREAS integration_camera)

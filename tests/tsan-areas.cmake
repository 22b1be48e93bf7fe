# Areas run again under the thread sanitizer, as <kind>_<area>.
set(BC_TSAN_AREAS unit_core integration_net)

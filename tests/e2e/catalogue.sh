#!/usr/bin/env bash
# The catalogue on a fresh install: the preloaded books, a pull on the list,
# the icon question declined (the list, left and opened again, still shows
# its books), then asked again and confirmed, the catalogue's books shown;
# after a restart they are there again without a question.
#   tests/e2e/catalogue.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
source "$here/lib.sh"
e2e_setup

# expect_cards IMG: the list shows cards: ink in the first three cards' titles, and the first
# card as a good run showed it (the first book of a fresh install and of the sample catalogue).
expect_cards() {
  e2e_has_dark "$1" 400 292 580 60    # the first card's title
  e2e_has_dark "$1" 400 740 580 60    # the second card's title
  e2e_has_dark "$1" 400 1188 580 60   # the third card's title
  e2e_like_reference "$1" 36 268 1008 412 list-first-card 0.06 "the first card"
}

# wait_log_count TEXT N: waits until N lines of the log hold TEXT.
wait_log_count() {
  for _ in $(seq 1 $((E2E_TIMEOUT * 10))); do
    [ "$(grep -cF -- "$1" "$E2E_OUT.err" || true)" -ge "$2" ] && return 0
    e2e_alive
    sleep 0.1
  done
  fail "the log never showed $2 lines of: $1"
}

log "fresh install: the preloaded books, and no request to the server"
e2e_start_app --language en --camera none
e2e_click 540 1520
sleep 1.5
e2e_shot 11-preloaded
expect_cards "$E2E_LAST"
e2e_like_reference "$E2E_LAST" 300 60 480 120 list-header-en 0.06 "the list's English header"
grep -q "GET /public/files/booksData.json" "$E2E_OUT.err" && fail "a fresh install asked the server before the first pull"

log "pull the list down"
e2e_drag 540 600 540 1400
e2e_wait_log "Starting json download"
e2e_wait_log "Size is ready"
sleep 0.5
e2e_shot 12-icon-question
e2e_has_dark "$E2E_LAST" 140 620 800 300

log "decline the icon download, leave the list and come back: it still shows its books"
e2e_click 335 1205
sleep 0.5
e2e_shot 12b-declined
e2e_has_dark "$E2E_LAST" 390 290 600 60
e2e_click 66 90
sleep 1
e2e_click 540 1520
sleep 1.5
e2e_shot 12c-back-on-the-list
expect_cards "$E2E_LAST"
e2e_has_dark "$E2E_LAST" 200 1680 680 60   # the pull hint
e2e_expect_color "$E2E_LAST" 1020 400 255 255 255 24 "a card, not the empty background,"

log "pull again: the question comes back; confirm the icon download"
e2e_drag 540 600 540 1400
wait_log_count "Size is ready" 2
sleep 0.5
e2e_shot 12d-icon-question-again
e2e_has_dark "$E2E_LAST" 140 620 800 300
e2e_click 745 1205
e2e_wait_log "GetDownloadedBooksList()"
sleep 1
e2e_shot 13-after-icons
expect_cards "$E2E_LAST"
e2e_drag 540 1600 540 400
sleep 1
e2e_shot 14-scrolled
e2e_boxes_apart "$E2E_ART/13-after-icons.png" "$E2E_LAST" 36 268 1008 1300 0.05 "the list after scrolling"
e2e_has_dark "$E2E_LAST" 400 120 580 1600
for icon in fox_forest.jpg nimbus_cloud.jpg paper_boat.jpg owl_planets.jpg garden_abc.jpg; do
  [ -f "$E2E_WORK/data/$icon" ] || fail "icon $icon was not stored on the device"
done
[ -f "$E2E_WORK/data/booksData.json" ] || fail "no catalogue copy on the device"

log "restart: the catalogue is shown again without a question"
e2e_stop_app
e2e_start_app --language en --camera none
e2e_click 540 1520
e2e_wait_log "Loaded texture from device:"
sleep 1
e2e_shot 15-restarted
expect_cards "$E2E_LAST"
e2e_boxes_alike "$E2E_ART/13-after-icons.png" "$E2E_LAST" 36 268 1008 1300 0.03 "the list after a restart"
grep -q "Size is ready" "$E2E_OUT.err" && fail "the restart asked about icons again"
e2e_alive
log "passed"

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
E2E_SERVER="$1/tools/content-server/content-server"
source "$here/lib.sh"
e2e_setup
# The sample content on a port of this run's own: both starts below meet the same server.
e2e_serve_sample "$1/content/sample"

# expect_cards IMG: the list shows cards: ink in the first three cards' titles, and the first
# card as a good run showed it (the first book of a fresh install and of the sample catalogue).
expect_cards() {
  e2e_has_dark "$1" 400 292 580 60    # the first card's title
  e2e_has_dark "$1" 400 740 580 60    # the second card's title
  e2e_has_dark "$1" 400 1188 580 60   # the third card's title
  e2e_like_reference "$1" 36 268 1008 412 list-first-card 0.06 "the first card"
}

# before_first LINE TEXT: how many lines of the log hold TEXT before the first line holding LINE.
before_first() {
  sed "/$1/q" "$E2E_OUT.err" | grep -cF -- "$2" || true
}

log "fresh install: the preloaded books, and no request to the server"
e2e_start_app --language en --camera none "${E2E_SAMPLE_FLAGS[@]}"
e2e_click 540 1520
e2e_wait_book_list 3
e2e_shot 11-preloaded
expect_cards "$E2E_LAST"
e2e_like_reference "$E2E_LAST" 300 60 480 120 list-header-en 0.06 "the list's English header"

log "pull the list down"
[ "$(grep -c 'booksData.json' "$E2E_WORK/server.err" || true)" -eq 0 ] ||
  fail "a fresh install asked the server for the catalogue before the first pull"
e2e_drag 540 600 540 1400
e2e_wait_event "Starting json download"
# A probe at start would have come before the pull's: the probe logs its start at once.
[ "$(before_first "Starting json download" "Checking internet connection")" -eq 0 ] ||
  fail "a fresh install probed the network before the first pull"
e2e_wait_event "Size is ready"
e2e_shot 12-icon-question
e2e_has_dark "$E2E_LAST" 140 620 800 300

log "decline the icon download, leave the list and come back: it still shows its books"
e2e_click 335 1205
e2e_wait_drawn BookSelectionScene
e2e_shot 12b-declined
e2e_has_dark "$E2E_LAST" 390 290 600 60
e2e_click 66 90
e2e_wait_screen LanguageSelectionScreen
e2e_click 540 1520
e2e_wait_book_list 3
e2e_shot 12c-back-on-the-list
expect_cards "$E2E_LAST"
e2e_has_dark "$E2E_LAST" 200 1680 680 60   # the pull hint
e2e_expect_color "$E2E_LAST" 1020 400 255 255 255 24 "a card, not the empty background,"

log "pull again: the question comes back; confirm the icon download"
e2e_drag 540 600 540 1400
e2e_wait_event "Size is ready"
e2e_shot 12d-icon-question-again
e2e_has_dark "$E2E_LAST" 140 620 800 300
e2e_click 745 1205
e2e_wait_event "GetDownloadedBooksList()"
e2e_wait_event "Books shown in the list: 8"
e2e_shot_still 13-after-icons
expect_cards "$E2E_LAST"
e2e_drag 540 1600 540 400
e2e_wait_drawn BookSelectionScene
e2e_shot_still 14-scrolled
e2e_boxes_apart "$E2E_ART/13-after-icons.png" "$E2E_LAST" 36 268 1008 1300 0.05 "the list after scrolling"
e2e_has_dark "$E2E_LAST" 400 120 580 1600
for icon in fox_forest.jpg nimbus_cloud.jpg paper_boat.jpg owl_planets.jpg garden_abc.jpg; do
  [ -f "$E2E_WORK/data/$icon" ] || fail "icon $icon was not stored on the device"
done
[ -f "$E2E_WORK/data/booksData.json" ] || fail "no catalogue copy on the device"

log "restart: the catalogue is shown again without a question"
e2e_stop_app
e2e_start_app --language en --camera none "${E2E_SAMPLE_FLAGS[@]}"
e2e_click 540 1520
e2e_wait_book_list 8
e2e_shot 15-restarted
expect_cards "$E2E_LAST"
e2e_boxes_alike "$E2E_ART/13-after-icons.png" "$E2E_LAST" 36 268 1008 1300 0.03 "the list after a restart"
# The list shows the copy at once, then takes the icons the device has and asks about the missing
# ones, and shows the list again: a question would have come before that second showing.
e2e_wait_event "Books shown in the list: 8" "the list shown again after its icon step"
[ "$(e2e_count "Size is ready")" -eq 0 ] || fail "the restart asked about icons again"
e2e_alive
log "passed"

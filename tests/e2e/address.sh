#!/usr/bin/env bash
# Printed codes that are web addresses, on the desktop: the sample book's
# sheets printed with --link on the content server's site, shown by the
# stand-in camera: a code of this site plays its video, one of another site
# is not valid. Then the app opened on an address (--open) starts in that
# video's book and plays it; Escape closes it onto the book's QR screen.
#   tests/e2e/address.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
E2E_SERVER="$1/tools/content-server/content-server"
PUBLISH="$1/tools/publish/bookcompanion-publish"
SAMPLE="$1/content/sample"
source "$here/lib.sh"
e2e_setup
e2e_serve_sample "$SAMPLE"
site="${E2E_BASE%/public/files/}/"

"$PUBLISH" sheets "$SAMPLE/files" --png "$E2E_WORK/ours" --link "$site" >/dev/null || fail "no pages of this site"
"$PUBLISH" sheets "$SAMPLE/files" --png "$E2E_WORK/theirs" --link https://elsewhere.example/ >/dev/null ||
  fail "no pages of another site"
cp "$E2E_WORK/ours/01_stars_over_samarkand.png" "$E2E_ART/page-ours.png"

log "this site's address code: its video plays"
e2e_start_app --language en "${E2E_SAMPLE_FLAGS[@]}" --pages "$E2E_WORK/ours"
e2e_click 540 1520
e2e_wait_book_list
e2e_click 540 450 # Stars over Samarkand, the first card
e2e_wait_event "stand-in camera: 1 page(s), 3 code(s)"
e2e_shot_still 71-page-of-addresses
e2e_key 2
e2e_wait_log "QR code read: ${site}?v=stars_over_samarkand_02.mp4"
e2e_wait_log "The code is an address of this app naming the video stars_over_samarkand_02.mp4"
e2e_wait_event "Done Preparing Video"
e2e_shot_still 72-address-playing
e2e_stop_app

log "another site's address code: not valid, nothing plays"
e2e_start_app --language ru "${E2E_SAMPLE_FLAGS[@]}" --pages "$E2E_WORK/theirs"
e2e_click 540 1520
e2e_wait_book_list
e2e_click 540 450
e2e_wait_event "stand-in camera: 1 page(s), 3 code(s)"
e2e_key 2
e2e_wait_log "QR code read: https://elsewhere.example/?v=stars_over_samarkand_02.mp4"
e2e_wait_log "The code is an address that names no video of this app"
e2e_shot_still 73-other-site-refused
[ "$(e2e_count 'Done Preparing Video')" -eq 0 ] || fail "another site's code played a video"
e2e_stop_app

log "opened on an address: the video's book, its video, Escape onto the book"
e2e_start_app --language uz "${E2E_SAMPLE_FLAGS[@]}" --camera none --open "${site}?v=stars_over_samarkand_03.mp4"
e2e_wait_log "Opened on an address of the video stars_over_samarkand_03.mp4, in Uzbek"
e2e_wait_log "The address's video is of the book Stars over Samarkand"
e2e_wait_event "Done Preparing Video"
e2e_shot_still 74-opened-playing
e2e_key Escape
e2e_wait_event "Closing Video"
e2e_shot_still 75-opened-back
[ "$(e2e_count 'Screen loaded: QRReaderScene')" -eq 1 ] || fail "Escape left the book's screen"
e2e_stop_app
log "ok"

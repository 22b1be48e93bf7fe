#!/usr/bin/env bash
# Videos: the QR page of a book as the camera picture, in Uzbek: the code is
# found and its video plays on screen; closing, with the code still in view,
# stays on the scanner. Another book's page: one message, and after "ok"
# the scanner stays. Then a video is downloaded from its row and played
# with the content server stopped.   tests/e2e/video.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
E2E_SERVER="$1/tools/content-server/content-server"
PAGES="$1/content/sample/pages"
source "$here/lib.sh"
e2e_setup

e2e_start_content_server "$1/content/sample/files"
BASE=$E2E_BASE
app_flags=(--language uz --content "$BASE" --probe "${BASE}booksData.json" --network local)

# The sample videos of "Stars over Samarkand" show the book's cover colour (content/tools/make-videos).
book_colour="200 85 43"
# expect_video_playing NAME: the video is on screen and moving: its centre, between the title and
# the number, shows the book's colour, its title band looks as a good run showed it, and its clock
# (the lower band) moves between two screenshots half a second apart.
expect_video_playing() {
  e2e_expect_color "$E2E_LAST" 540 900 $book_colour 30 "the video's centre"
  e2e_like_reference "$E2E_LAST" 100 650 880 110 video-title-stars 0.08 "the video's title band"
  local first=$E2E_LAST
  sleep 0.5
  e2e_shot "$1-later"
  e2e_expect_color "$E2E_LAST" 540 900 $book_colour 30 "the video's centre"
  e2e_boxes_apart "$first" "$E2E_LAST" 370 1236 350 70 0.02 "the video's clock"
}

# The first card of a fresh install is the first preloaded book; scan its page.
page=$(ls "$PAGES"/*.png 2>/dev/null | grep -i 'stars_over_samarkand' | head -1 || true)
if [ -n "$page" ]; then
  log "scan the page of the first book: its video plays in Uzbek"
  e2e_start_app "${app_flags[@]}" --camera "$page"
  e2e_click 540 1520
  e2e_wait_book_list 3
  e2e_shot 21-list
  e2e_click 540 450
  e2e_wait_event "webcam found"
  e2e_shot 22-scanning
  e2e_wait_event "Done Preparing Video"
  e2e_shot 23-playing
  e2e_expect_color "$E2E_LAST" 540 40 0 0 0 24 "black around the video"
  expect_video_playing 23-playing
  grep -q "Audio track 1 of" "$E2E_OUT.err" || fail "the Uzbek audio track was not the one enabled"
  log "the picture stands upright, as wide as the window: the book's title along its top"
  # A 4:3 picture in the 9:16 window: canvas 0..1080 wide, 555..1365 tall.
  e2e_expect_color "$E2E_LAST" 540 420 0 0 0 24 "black above the picture"
  e2e_expect_color "$E2E_LAST" 540 1500 0 0 0 24 "black below the picture"
  e2e_expect_mean_above "$E2E_LAST" 0 700 40 500 0.08 "the picture reaching the window's left edge"
  e2e_has_light "$E2E_LAST" 100 660 880 170 "the title at the top of the picture"
  e2e_no_light "$E2E_LAST" 0 560 60 800 "text along the picture's side"
  log "Space pauses and resumes"
  e2e_key space
  e2e_wait_drawn QRReaderScene
  e2e_shot_still 23a-paused
  sleep 1 # a second paused: the picture must not move in it
  e2e_shot 23b-still-paused
  e2e_region_same "$E2E_ART/23a-paused.png" "$E2E_LAST" 0 560 1080 800
  e2e_key space
  e2e_wait_drawn QRReaderScene
  sleep 0.5 # half a second of playing, as in expect_video_playing
  e2e_shot 23c-resumed
  e2e_region_differs "$E2E_ART/23b-still-paused.png" "$E2E_LAST" 0 560 1080 800
  log "close with the code still in view: the scanner stays, the video does not come back"
  e2e_click 960 105
  e2e_wait_event "Closing Video"
  # The reader reads the code in view again and passes it over: were it to play the video again,
  # it would have read it ("QR code read:") instead.
  e2e_wait_event "QR code still in view, already handled:"
  e2e_shot 24-closed-code-in-view
  [ "$(grep -c 'Done Preparing Video' "$E2E_OUT.err")" -eq 1 ] || fail "closing the video opened it again"
  [ "$(grep -c 'QR code read:' "$E2E_OUT.err")" -eq 1 ] || fail "the code just handled was handled again"
  read -r r g b <<<"$(e2e_color "$E2E_LAST" 540 300)"
  [ $((r + g + b)) -gt 120 ] || fail "the screen is still black around a video, not the scanner"
  e2e_stop_app
else
  fail "no sample QR pages in $PAGES"
fi

log "another book's page: the invalid-code message in Uzbek, and scanning resumes after ok"
other=$(ls "$PAGES"/*.png | grep -i 'ferris_fox' | head -1) # a book a fresh install does not list
e2e_start_app "${app_flags[@]}" --camera "$other"
e2e_click 540 1520
e2e_wait_book_list 3
e2e_click 540 450
e2e_wait_event "QR code read:"
e2e_shot 28-invalid-code
e2e_expect_color "$E2E_LAST" 110 1000 255 255 255 12 "the message box"
e2e_has_dark "$E2E_LAST" 140 640 800 280
e2e_click 540 1205            # "ok"
e2e_wait_event "QR code still in view, already handled:" # read again after "ok", and passed over
e2e_shot 29-after-ok
[ "$(grep -c 'QR code read:' "$E2E_OUT.err")" -eq 1 ] || fail "the message came back for the same code"
# The page shows bright at the bottom left: no dimmed dialog is over it.
e2e_expect_color "$E2E_LAST" 100 1700 255 255 255 30 "the page beside the codes (a dialog's scrim over it?)"
grep -q "Done Preparing Video" "$E2E_OUT.err" && fail "another book's code played a video"
e2e_stop_app

log "download a video from its row, stop the server, play it from the device"
rm -rf "$E2E_WORK/data"/*
e2e_start_app "${app_flags[@]}" --camera none
e2e_click 540 1520
e2e_wait_book_list 3
e2e_click 540 500              # the first preloaded book
e2e_wait_event "Screen loaded: QRReaderScene"
e2e_wait_event "camera: none asked for"
e2e_drag 540 1800 540 1100     # swipe the detail panel up
e2e_wait_drawn QRReaderScene
e2e_shot_still 25-panel
e2e_expect_color "$E2E_LAST" 540 1000 255 255 255 12 "the open detail panel"
e2e_click 880 1400             # row 2: download
e2e_wait_event "Video Downloaded"
e2e_shot_still 26-downloaded
video=$(grep -o 'Save dir: .*' "$E2E_OUT.err" | tail -1 | sed 's|.*/||')
[ -f "$E2E_WORK/data/$video" ] || fail "the downloaded video $video is not on the device"
ls -a "$E2E_WORK/data" | grep -q '\.part$' && fail "a temporary download file was left behind"
e2e_stop_content_server
e2e_click 880 1400             # row 2: play, from the device
e2e_wait_event "Done Preparing Video"
e2e_shot 27-offline-playing
e2e_expect_color "$E2E_LAST" 540 40 0 0 0 24 "black around the video"
expect_video_playing 27-offline-playing
log "Escape closes the video; only the next Escape leaves the screen"
e2e_key Escape
e2e_wait_event "Closing Video"
e2e_wait_drawn QRReaderScene
e2e_shot 29-escape-closed
e2e_has_light "$E2E_LAST" 190 40 700 180 "the QR screen's title"
e2e_key Escape
e2e_wait_screen LanguageSelectionScreen
e2e_shot 30-escape-left
e2e_expect_color "$E2E_LAST" 60 400 31 111 120 24 "the language screen's header"
e2e_alive
log "passed"

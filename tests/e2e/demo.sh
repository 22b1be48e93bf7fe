#!/usr/bin/env bash
# The embedded demo for every book: without a camera the QR screen shows the printed page
# of the book that is open, its code plays; the number keys and the chooser's buttons aim
# the stand-in camera at another code of the page; another book opened next shows its
# own page.   tests/e2e/demo.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
source "$here/lib.sh"
e2e_setup

count() { grep -c -- "$1" "$E2E_OUT.err" || true; }
wait_count() { # TEXT N: until the log shows TEXT N times
  for _ in $(seq 1 $((E2E_TIMEOUT * 10))); do
    [ "$(count "$1")" -ge "$2" ] && return 0
    e2e_alive
    sleep 0.1
  done
  fail "the log did not show \"$1\" $2 times"
}

# Port 4000 taken (here by a content server of the test's own, unless something else
# holds it already): the embedded server takes another and says so.
E2E_SERVER="$1/tools/content-server/content-server"
mkdir -p "$E2E_WORK/other"
"$E2E_SERVER" --port 4000 --root "$E2E_WORK/other" >/dev/null 2>&1 &
E2E_SERVER_PID=$!
# Until the port answers (ours, or whatever held it before), or our server gave up.
for _ in $(seq 1 100); do
  (exec 3<>/dev/tcp/127.0.0.1/4000) 2>/dev/null && break
  kill -0 "$E2E_SERVER_PID" 2>/dev/null || break
  sleep 0.05
done

log "the second book of the list: its page is the camera picture, and nothing plays unasked"
e2e_start_app --language en --camera pages
e2e_wait_log "port 4000 is in use"
port=$(grep -o 'served at http://127.0.0.1:[0-9]*/' "$E2E_OUT.err" | head -1 | grep -o '[0-9]*/$' | tr -d /)
[ -n "$port" ] && [ "$port" != 4000 ] || fail "no other port named"
log "the embedded server took port $port"
e2e_click 540 1520
e2e_wait_book_list
e2e_click 540 920 # The Clockmaker's Owl, the second card
e2e_wait_event "stand-in camera: 1 page(s), 2 code(s)"
e2e_shot_still 51-second-book-page
e2e_has_light "$E2E_LAST" 100 1244 880 60 "the chooser's caption"
e2e_has_light "$E2E_LAST" 0 300 1080 600 "the page"
[ "$(count 'QR code read:')" -eq 0 ] || fail "a code was read before one was chosen"

log "the number key 2 aims the camera at the code of video 2, which plays"
e2e_key 2
e2e_wait_log "stand-in camera: the code of video 2"
e2e_wait_log "QR code read: clockmakers_owl_02.mp4"
wait_count "Done Preparing Video" 1
e2e_shot 52-video-2-playing
e2e_has_light "$E2E_LAST" 100 660 880 170 "the video's title"
e2e_key Escape
wait_count "Closing Video" 1
e2e_wait_drawn QRReaderScene
e2e_shot_still 53-chooser # the stand-in camera shows its page again, off the code
[ "$(count 'Done Preparing Video')" -eq 1 ] || fail "closing the video played it again"

log "the chooser's button 1 aims it at the code of video 1"
e2e_expect_color "$E2E_LAST" 446 1364 255 255 255 12 "button 1"
e2e_click 478 1364
e2e_wait_log "stand-in camera: the code of video 1"
e2e_wait_log "QR code read: clockmakers_owl_01.mp4"
wait_count "Done Preparing Video" 2
e2e_key Escape
wait_count "Closing Video" 2

log "back to the list; the first book shows its own page and plays its third code"
e2e_click 100 115 # the back control
e2e_wait_book_list
e2e_click 540 450
e2e_wait_log "stand-in camera: 1 page(s), 3 code(s)"
e2e_key 3
e2e_wait_log "QR code read: stars_over_samarkand_03.mp4"
wait_count "Done Preparing Video" 3
e2e_shot 54-first-book-video-3
grep -q "GET /public/files/stars_over_samarkand_03.mp4" "$E2E_OUT.err" ||
  fail "the video was not streamed from the embedded server on port $port"
e2e_alive
log "passed"

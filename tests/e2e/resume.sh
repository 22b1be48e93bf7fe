#!/usr/bin/env bash
# A video download killed in the middle: over a throttled content server, a
# row's download runs until part of the video is on the device, the app is
# killed (SIGKILL), then started again; it keeps the part, and the same
# download fetches only the rest and ends with the whole file.
#   tests/e2e/resume.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
E2E_SERVER="$1/tools/content-server/content-server"
FILES="$1/content/sample/files"
source "$here/lib.sh"
e2e_setup

# 60 kB/s: a sample video takes about four seconds.
e2e_start_content_server "$FILES" --throttle 60000
BASE=$E2E_BASE
app_flags=(--language ru --content "$BASE" --probe "${BASE}booksData.json" --network local --camera none)
video=stars_over_samarkand_02.mp4
size=$(stat -c %s "$FILES/$video")
data="$E2E_WORK/data"

open_panel() {
  e2e_click 540 1520            # start
  e2e_wait_book_list
  e2e_click 540 500             # the first preloaded book
  e2e_wait_event "camera: none asked for"
  e2e_drag 540 1800 540 1100    # the detail panel up
  e2e_wait_drawn QRReaderScene
  e2e_shot_still panel          # the panel has finished sliding up
}

log "download row 2 over a slow link, and kill the app in the middle"
e2e_start_app "${app_flags[@]}"
open_panel
e2e_click 880 1400              # row 2: download
for _ in $(seq 1 200); do
  got=$(stat -c %s "$data/.$video.part" 2>/dev/null || echo 0)
  [ "$got" -gt $((size / 3)) ] && break
  sleep 0.05
done
e2e_shot 31-downloading
kill -9 "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
E2E_PID=""
part=$(stat -c %s "$data/.$video.part" 2>/dev/null || echo 0)
log "killed with $part of $size bytes on the device"
[ "$part" -gt 0 ] && [ "$part" -lt "$size" ] || fail "no partial download was left ($part bytes)"
[ -f "$data/.$video.part.json" ] || fail "the part has no sidecar"
[ -e "$data/$video" ] && fail "a half video was stored under its own name"

log "start again: the part is kept and the download goes on from it"
e2e_start_app "${app_flags[@]}"
e2e_wait_log "Kept a partial download to resume: .$video.part"
open_panel
e2e_shot 32-restarted
e2e_click 880 1400              # row 2: download again
e2e_wait_log "Resuming the download at byte $part of $size"
for _ in $(seq 1 300); do
  [ -f "$data/$video" ] && break
  e2e_alive
  sleep 0.05
done
[ -f "$data/$video" ] || fail "the video did not come"
e2e_wait_event "Video Downloaded"
e2e_shot_still 33-whole
cmp -s "$data/$video" "$FILES/$video" || fail "the resumed video differs from the server's"
ls -a "$data" | grep -q '\.part' && fail "a temporary download file was left behind"

# What the server sent: the first GET cut by the kill, the second only the rest.
mapfile -t gets < <(grep -o "GET /public/files/$video [0-9]* [0-9]*" "$E2E_WORK/server.err")
[ "${#gets[@]}" -eq 2 ] || fail "expected two GETs of the video, the server saw: ${gets[*]}"
read -r _ _ status1 sent1 <<<"${gets[0]}"
read -r _ _ status2 sent2 <<<"${gets[1]}"
log "first GET: $status1, $sent1 bytes; second GET: $status2, $sent2 bytes"
[ "$status2" = 206 ] || fail "the second download was not a range (status $status2)"
[ "$sent2" -eq $((size - part)) ] || fail "the second download sent $sent2 bytes, not the missing $((size - part))"
[ "$sent2" -lt "$size" ] || fail "the second download sent the whole file again"
e2e_alive
log "passed"

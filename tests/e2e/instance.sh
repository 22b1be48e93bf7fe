#!/usr/bin/env bash
# One running copy per data folder, and a device copy that holds on any port:
# a first run pulls the sample catalogue and its icons; a second start on the
# same data folder says that the app is running and ends with 0; a start
# with port 4000 taken serves the sample content on another port and lists
# every book of the device copy; so does the next normal start.
#   tests/e2e/instance.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_SERVER="$1/tools/content-server/content-server"
E2E_ARTIFACTS="${2:-}"
source "$here/lib.sh"
e2e_setup

BLOCKER_PID=""
stop_blocker() {
  [ -n "$BLOCKER_PID" ] && kill "$BLOCKER_PID" 2>/dev/null && wait "$BLOCKER_PID" 2>/dev/null
  BLOCKER_PID=""
  return 0
}
trap 'stop_blocker; e2e_teardown' EXIT

log "first run: pull the catalogue and confirm its icons"
e2e_start_app --language en --camera none
e2e_click 540 1520
e2e_wait_book_list 3
e2e_drag 540 600 540 1400
e2e_wait_event "Size is ready"
e2e_click 745 1205
e2e_wait_event "Books shown in the list: 8"
e2e_shot_still 41-first-run
grep -q '"http' "$E2E_WORK/data/booksData.json" &&
  fail "the device copy names a server: $(grep -o '"http[^"]*"' "$E2E_WORK/data/booksData.json" | head -1)"

log "a second start on the same data folder says the app is running and ends"
second="$E2E_WORK/second.err"
rc=0
SDL_VIDEODRIVER=x11 timeout 20 "$E2E_APP" --window 540x960 --data "$E2E_WORK/data" --camera none \
  >/dev/null 2>"$second" || rc=$?
[ "$rc" -eq 0 ] || fail "the second start ended with $rc: $(cat "$second")"
[ "$(grep -c . "$second")" -eq 1 ] || fail "the second start said more than one line: $(cat "$second")"
grep -q "already running with the data folder $E2E_WORK/data" "$second" ||
  fail "the second start did not say the app is running: $(cat "$second")"
e2e_alive
e2e_stop_app

log "port 4000 taken: the sample content on another port, every book of the device listed"
mkdir -p "$E2E_WORK/blocker"
"$E2E_SERVER" --port 4000 --root "$E2E_WORK/blocker" >/dev/null 2>&1 &
BLOCKER_PID=$!
for _ in $(seq 1 50); do
  (exec 3<>/dev/tcp/127.0.0.1/4000) 2>/dev/null && break
  sleep 0.1
done
e2e_start_app --language ru --camera none
e2e_wait_log "port 4000 is in use"
e2e_click 540 1520
e2e_wait_book_list 8
e2e_wait_event "Books shown in the list: 8" "the list shown again after the start-up refresh"
e2e_shot_still 42-other-port
[ "$(e2e_count "Size is ready")" -eq 0 ] || fail "the start on another port asked about icons"
e2e_stop_app
stop_blocker

log "a normal start: every book again"
e2e_start_app --language en --camera none
e2e_click 540 1520
e2e_wait_book_list 8
e2e_wait_event "Books shown in the list: 8" "the list shown again after the start-up refresh"
e2e_shot_still 43-normal-start
e2e_boxes_alike "$E2E_ART/41-first-run.png" "$E2E_LAST" 36 268 1008 1300 0.03 "the list after the restarts"
[ "$(e2e_count "Size is ready")" -eq 0 ] || fail "the normal start asked about icons"
e2e_alive
log "passed"

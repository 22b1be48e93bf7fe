#!/usr/bin/env bash
# The program's modules missing, as a broken install would have them: without
# the network module the program still opens and the book list still shows,
# a refresh fails with the server error dialog and the log names the files it
# looked for; without the server module the program says the embedded
# content server cannot start, and why, and ends with an error status.
#   tests/e2e/modules.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_ARTIFACTS="${2:-}"
source "$here/lib.sh"
e2e_setup

# A copy of the program with the server module and without the network module.
mkdir -p "$E2E_WORK/bin"
cp "$1/src/bookcompanion" "$1/src/libbookcompanion-server.so" "$E2E_WORK/bin/"
E2E_APP="$E2E_WORK/bin/bookcompanion"

log "no network module: the list opens, a refresh fails with the server's error"
e2e_start_app --language en --camera none
e2e_click 540 1520
e2e_wait_book_list 3
e2e_drag 540 600 540 1400
e2e_wait_event "module net: cannot be loaded ($E2E_WORK/bin/libbookcompanion-net.so: no such file"
e2e_wait_event "The network module cannot be loaded: "
e2e_wait_event "Ended json download"
e2e_shot_still 01-no-network-module
e2e_expect_color "$E2E_LAST" 540 1180 224 108 43 24 "the error dialog's button"
e2e_expect_color "$E2E_LAST" 200 1000 255 255 255 8 "the error dialog"
e2e_alive
e2e_stop_app

log "no server module either: a clear message and an error status"
rm "$E2E_WORK/bin/libbookcompanion-server.so"
status=0
SDL_VIDEODRIVER=x11 "$E2E_APP" --window 540x960 --data "$E2E_WORK/data2" --camera none \
  >"$E2E_WORK/alone.out" 2>"$E2E_WORK/alone.err" || status=$?
[ "$status" -eq 1 ] || { cat "$E2E_WORK/alone.err" >&2; fail "the program without its server module ended with $status"; }
grep -qF "bookcompanion: the embedded content server cannot start: no content server: $E2E_WORK/bin/libbookcompanion-server.so: no such file" \
  "$E2E_WORK/alone.err" || { cat "$E2E_WORK/alone.err" >&2; fail "no message naming the missing server module"; }
echo "e2e: modules passed"

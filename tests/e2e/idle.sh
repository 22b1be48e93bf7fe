#!/usr/bin/env bash
# Idle costs nothing: the program on its book list, with nothing moving,
# uses next to no CPU. Its CPU time over 10 s is compared with that of a
# bare SDL window that waits for events, measured the same way: at most
# 1.5 times it plus 1% of a core. A loaded machine leaves room in that; a
# list that redraws every frame (tens of percent of a core) does not fit.
#   tests/e2e/idle.sh BUILD_DIR ARTIFACTS_DIR BARE_WINDOW
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
BARE="$3"
E2E_SERVER="$1/tools/content-server/content-server"
source "$here/lib.sh"
e2e_setup

BARE_PID=""
trap '[ -n "$BARE_PID" ] && kill "$BARE_PID" 2>/dev/null; e2e_teardown' EXIT
e2e_start_content_server "$1/content/sample/files"
BASE=$E2E_BASE

ticks=$(getconf CLK_TCK)
# cpu_ticks PID: user and system time of all its threads, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# share_of_core PID SECONDS: percent of one core used over the next SECONDS.
share_of_core() {
  local before after
  before=$(cpu_ticks "$1")
  sleep "$2"
  after=$(cpu_ticks "$1")
  awk -v d=$((after - before)) -v t="$ticks" -v s="$2" 'BEGIN { printf "%.1f", 100 * d / t / s }'
}

log "the book list, then nothing"
e2e_start_app --language en --camera none --content "$BASE" --probe "${BASE}booksData.json" --network local
e2e_click 540 1520
e2e_wait_book_list
e2e_shot_still 31-idle-list # the list stands still: from here on nothing should run
e2e_expect_color "$E2E_LAST" 60 400 251 246 238 24 "list background"
app=$(share_of_core "$E2E_PID" 10)
e2e_shot 32-still-there
e2e_expect_color "$E2E_LAST" 540 40 31 111 120 24 "list header after the idle stretch"
e2e_stop_app

log "a bare SDL window that waits for events"
"$BARE" 540x960 >"$E2E_WORK/bare.out" 2>&1 &
BARE_PID=$!
sleep 1
kill -0 "$BARE_PID" 2>/dev/null || { cat "$E2E_WORK/bare.out" >&2; fail "the bare window did not open"; }
bare=$(share_of_core "$BARE_PID" 10)

bound=$(awk -v b="$bare" 'BEGIN { printf "%.1f", 1.5 * b + 1 }')
echo "idle CPU over 10 s: book list ${app}% of a core, bare SDL window ${bare}% (bound ${bound}%)"
awk -v a="$app" -v m="$bound" 'BEGIN { exit !(a <= m) }' ||
  fail "the idle book list used ${app}% of a core, more than 1.5 times the bare window's ${bare}% plus 1%"
log "passed"

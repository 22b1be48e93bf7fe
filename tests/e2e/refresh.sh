#!/usr/bin/env bash
# A refresh that ends while a book is open: the server gives the shipped
# book "The Clockmaker's Owl" a third video; the start-up refresh (slowed
# down) ends while its detail panel is open, and the panel gains the row.
#   tests/e2e/refresh.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_SERVER="$1/tools/content-server/content-server"
E2E_ARTIFACTS="${2:-}"
source "$here/lib.sh"
e2e_setup

files="$E2E_WORK/files"
mkdir -p "$files"
cp -r "$1/content/sample/files/." "$files/"
# Icons named relative to the catalogue, so that the copy holds on the next server's port.
sed -i "s|http://127.0.0.1:4000/public/files/||g" "$files/booksData.json"

log "first run: the catalogue and its icons"
e2e_start_content_server "$files"
e2e_start_app --language en --content "$E2E_BASE" --camera none --network local
e2e_click 540 1520
e2e_wait_book_list 3
e2e_drag 540 600 540 1400
e2e_wait_event "Size is ready"
e2e_click 745 1205
e2e_wait_event "Books shown in the list: 8"
e2e_stop_app
e2e_stop_content_server

log "the server adds a video to The Clockmaker's Owl and sends slowly"
cp "$files/clockmakers_owl_01.mp4" "$files/clockmakers_owl_03.mp4"
python3 - "$files/booksData.json" <<'PY'
import json, sys
path = sys.argv[1]
books = json.load(open(path, encoding="utf-8"))
for book in books:
    if book["name"]["en"] == "The Clockmaker's Owl":
        book["video_ru"].append("clockmakers_owl_03.mp4")
json.dump(books, open(path, "w", encoding="utf-8"), ensure_ascii=False, indent=1)
PY
# About six seconds for the catalogue (its download may take ten).
e2e_start_content_server "$files" --throttle $(( $(stat -c %s "$files/booksData.json") / 6 ))

log "open the book while the start-up refresh runs"
e2e_start_app --language ru --content "$E2E_BASE" --camera none --network local
e2e_click 540 1520
e2e_wait_book_list 8
e2e_click 540 760
e2e_wait_screen QRReaderScene
e2e_drag 540 1800 540 1100
e2e_wait_drawn QRReaderScene
e2e_shot_still 51-two-rows
[ "$(e2e_count "File successfully copied")" -eq 0 ] || fail "the refresh ended before the panel was looked at"
e2e_has_dark "$E2E_LAST" 180 1374 200 50    # "Video 2"
e2e_no_dark "$E2E_LAST" 180 1528 200 50 "a third row"

log "the refresh ends: the panel has the third row"
E2E_TIMEOUT=15 e2e_wait_log "File successfully copied"
sleep 0.5
e2e_shot_still 52-three-rows
e2e_has_dark "$E2E_LAST" 180 1528 200 50    # "Video 3"
e2e_alive
log "passed"

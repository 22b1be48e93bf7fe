#!/usr/bin/env bash
# A publisher previews a book of their own on the desktop, as the README's
# "Publishing content" tells: build a content folder for it, print its sheets
# as pictures (sheets --png), serve the folder, and start the app with
# --pages on those pictures. The stand-in camera shows the book's own page,
# its long title whole and its hint in the reader's language; a number key
# aims it at a code, whose video plays. Once in Japanese, once in Uzbek.
#   tests/e2e/preview.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
E2E_SERVER="$1/tools/content-server/content-server"
PUBLISH="$1/tools/publish/bookcompanion-publish"
VIDEOS="$1/content/sample/videos"
source "$here/lib.sh"
e2e_setup

BOOK="$E2E_WORK/book"
mkdir -p "$BOOK" "$E2E_WORK/files"
cp "$repo/content/sample/icons/fox_forest.jpg" "$BOOK/lighthouse.jpg"
# Videos of a Japanese edition: four audio tracks.
cp "$VIDEOS/fox_forest_01.mp4" "$BOOK/lighthouse_01.mp4"
cp "$VIDEOS/fox_forest_02.mp4" "$BOOK/lighthouse_02.mp4"
cat >"$BOOK/manifest.json" <<'JSON'
{"books": [{
  "name": {"ru": "Тамара и маяк на краю очень долгой зимы", "uz": "Tamara va juda uzoq qishning chetidagi mayoq",
           "en": "Tamara and the Lighthouse at the End of a Very Long Winter", "jp": "タマラと長い冬の果ての灯台"},
  "subname": {"ru": "Повесть", "uz": "Qissa", "en": "A story", "jp": "物語"},
  "description": {"ru": "Свет в окне", "uz": "Derazadagi nur", "en": "A light in the window", "jp": "窓の灯り"},
  "icon": "lighthouse.jpg",
  "videos": ["lighthouse_01.mp4", "lighthouse_02.mp4"]}]}
JSON

e2e_start_content_server "$E2E_WORK/files"
log "build the folder for $E2E_BASE, print its pages as pictures"
"$PUBLISH" build "$BOOK/manifest.json" "$E2E_WORK/files" --base-url "$E2E_BASE" >"$E2E_ART/build.txt" ||
  { cat "$E2E_ART/build.txt"; fail "bookcompanion-publish build failed"; }
"$PUBLISH" sheets "$E2E_WORK/files" --png "$E2E_WORK/pages" >/dev/null || fail "no pages"
page="$E2E_WORK/pages/01_tamara_and_the_lighthouse_at_the_end_of_a_very_long_winter.png"
[ -f "$page" ] || fail "no page $page: $(ls "$E2E_WORK/pages")"
cp "$page" "$E2E_ART/page.png"

app_flags=(--content "$E2E_BASE" --network local --pages "$E2E_WORK/pages")

# look Y SHOT: the book of the card at Y opened, its page as the camera picture.
look() {
  e2e_click 540 "$1"
  e2e_wait_event "stand-in camera: 1 page(s), 2 code(s)"
  e2e_shot_still "$2"
  # The heading, whole: ink inside, none at the picture's edges.
  e2e_has_dark "$E2E_LAST" 60 240 960 960 "the page's heading"
  e2e_no_dark "$E2E_LAST" 0 240 24 960 "ink at the left edge (the heading cut)"
  e2e_no_dark "$E2E_LAST" 1056 240 24 960 "ink at the right edge (the heading cut)"
  [ "$(e2e_count 'QR code read:')" -eq 0 ] || fail "a code was read before one was chosen"
}

log "in Japanese: pull the catalogue, open the book: its page"
e2e_start_app "${app_flags[@]}" --language jp
e2e_click 540 1520
e2e_wait_book_list 3
e2e_drag 540 600 540 1400
e2e_wait_event "Size is ready"
e2e_click 745 1205
e2e_wait_event "Books shown in the list: 4"
look 1760 61-page-jp # after the three books that ship with the app
log "the number key 1 plays the book's first video"
e2e_key 1
e2e_wait_log "QR code read: lighthouse_01.mp4"
e2e_wait_event "Done Preparing Video"
e2e_stop_app

log "in Uzbek: the catalogue from the device, the same page; key 2 plays the second video"
e2e_start_app "${app_flags[@]}" --language uz
e2e_click 540 1520
e2e_wait_book_list 1 # the downloaded catalogue alone
look 500 62-page-uz
e2e_key 2
e2e_wait_log "QR code read: lighthouse_02.mp4"
e2e_wait_event "Done Preparing Video"
e2e_alive
e2e_stop_app
log "passed"

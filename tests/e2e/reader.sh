#!/usr/bin/env bash
# What a reader meets on the desktop, in the real window:
#   - a language chosen in the dropdown shows at once and is kept for the next start;
#   - without a camera the QR screen says so, and the detail panel still opens;
#   - a long Uzbek title ends in "…" at two lines and never runs into the subtitle;
#     Japanese lines never start with small kana or closing punctuation;
#   - a code of another book offers to open that book, and the offer plays its video.
#   tests/e2e/reader.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
E2E_SERVER="$1/tools/content-server/content-server"
SAMPLE="$1/content/sample"
source "$here/lib.sh"
e2e_setup
e2e_serve_sample "$SAMPLE"

# --- The chosen language, at once and at the next start -------------------------------
log "choose Uzbek on an English first screen: the labels follow at once"
e2e_start_app --language en --camera none "${E2E_SAMPLE_FLAGS[@]}"
e2e_shot 31-english
e2e_click 540 1305
e2e_wait_drawn LanguageSelectionScreen # the dropdown opened
e2e_click 540 880
e2e_wait_event "Language selected: Uzbek"
e2e_shot_still 32-uzbek-at-once
for box in "60 840 960 130" "110 980 860 150" "140 1440 800 160" "60 1830 960 60"; do
  # shellcheck disable=SC2086
  e2e_region_differs "$E2E_ART/31-english.png" "$E2E_LAST" $box # title, tagline, start, version
done
e2e_stop_app
grep -q '"language": "uz"' "$E2E_WORK/data/settings.json" || fail "the choice is not in settings.json"

log "restart with an English system: the app starts in Uzbek"
e2e_start_app --language en --camera none "${E2E_SAMPLE_FLAGS[@]}"
e2e_wait_log "Default language is Uzbek (chosen before)"
e2e_shot 33-restarted
# shellcheck disable=SC2086
e2e_region_same "$E2E_ART/32-uzbek-at-once.png" "$E2E_LAST" 60 840 960 130

# --- No camera ----------------------------------------------------------------------------
log "no camera: the QR screen says so in Uzbek and the detail panel still opens"
e2e_click 540 1520
e2e_wait_book_list
e2e_click 540 450 # the first book
e2e_wait_event "QR screen: no_camera_text"
e2e_shot 34-no-camera
e2e_expect_color "$E2E_LAST" 540 700 15 22 34 20 "the notice panel"
e2e_has_light "$E2E_LAST" 140 700 800 220 "the notice's text"
e2e_drag 540 1800 540 1100
e2e_wait_drawn QRReaderScene
e2e_shot_still 35-no-camera-panel
e2e_expect_color "$E2E_LAST" 540 1000 255 255 255 12 "the open detail panel"
e2e_stop_app

# --- Long titles and Japanese lines ------------------------------------------------------
# A catalogue of one book with a long Uzbek title, on the device and on a server, so that
# its card is the first of the list.
e2e_stop_content_server
served="$E2E_WORK/served"
mkdir -p "$served"
cp "$SAMPLE/files/owl_planets.jpg" "$SAMPLE/files/owl_planets_jp.jpg" "$served/"
e2e_start_content_server "$served"
cat >"$served/booksData.json" <<JSON
[{"name": {"ru": "Путешествие совы Орбиты по планетам", "uz": "Boyqush Orbitaning sayyoralar boʻylab sayohati",
           "en": "Orbit Owl's Tour of the Planets", "jp": "フクロウのオービットと惑星めぐり"},
  "subname": {"ru": "Первая книга о Солнечной системе", "uz": "Quyosh tizimi haqida ilk kitob",
              "en": "A first book of the solar system", "jp": "はじめての太陽系の本"},
  "description": {"ru": "Сова Орбита летит от жаркого Солнца до ледяного Нептуна.",
                  "uz": "Boyqush Orbita issiq Quyoshdan muzdek Neptungacha uchib boradi va yosh kitobxonlarga har bir sayyora haqida bittadan hayratlanarli fakt aytib beradi.",
                  "en": "Orbit Owl flies from the hot Sun to icy Neptune.",
                  "jp": "フクロウのオービットが、熱い太陽から氷の海王星まで飛びながら、惑星ごとにびっくりするような事実をひとつずつ教えてくれます。ちょっと待ってね！"},
  "logo": {"ru": "${E2E_BASE}owl_planets.jpg", "uz": "${E2E_BASE}owl_planets.jpg",
           "en": "${E2E_BASE}owl_planets.jpg", "jp": "${E2E_BASE}owl_planets_jp.jpg"},
  "video_ru": ["owl_planets_01.mp4"]}]
JSON
one_book() {
  rm -rf "$E2E_WORK/data"/*
  cp "$served"/* "$E2E_WORK/data/"
  printf '{"language": "%s"}\n' "$1" >"$E2E_WORK/data/settings.json"
  e2e_start_app --content "$E2E_BASE" --network local --camera none
  e2e_click 540 1520
  e2e_wait_book_list 1
}

log "a three-line Uzbek title ends at two lines, clear of the subtitle"
one_book uz
e2e_shot 36-uzbek-title
# The first card's title box is canvas 400..1000 x 292..432; a third line would start at 400.
e2e_has_dark "$E2E_LAST" 400 292 600 100
e2e_no_dark "$E2E_LAST" 400 404 600 28 "a third title line"
e2e_text_lines | grep -qx "sayyoralar boʻylab…" || {
  e2e_text_lines >&2
  fail "the title's second line does not end in the ellipsis"
}
e2e_stop_app

log "Japanese: no line starts with small kana, the long mark or closing punctuation"
one_book ja
e2e_shot 37-japanese-card
e2e_click 540 450
e2e_wait_event "Screen loaded: QRReaderScene"
e2e_drag 540 1800 540 1100
e2e_wait_drawn QRReaderScene
e2e_shot_still 38-japanese-panel
lines=$(e2e_text_lines)
[ -n "$lines" ] || fail "no Japanese text was laid out on several lines"
if printf '%s\n' "$lines" | grep -E '^(ぁ|ぃ|ぅ|ぇ|ぉ|っ|ゃ|ゅ|ょ|ゎ|ァ|ィ|ゥ|ェ|ォ|ッ|ャ|ュ|ョ|ー|、|。|，|．|・|：|；|！|？|）|」|』)'; then
  fail "a Japanese line starts with a character that must not start one"
fi

e2e_stop_app
e2e_stop_content_server

# --- Another book's code -----------------------------------------------------------------
page=$(ls "$SAMPLE"/pages/*.png 2>/dev/null | grep -i 'clockmaker' | head -1 || true)
[ -n "$page" ] || fail "no sample page of The Clockmaker's Owl in $SAMPLE/pages"
log "the page of another listed book: the offer names it, and opening it plays its video"
rm -rf "$E2E_WORK/data"/*
e2e_serve_sample "$SAMPLE"
e2e_start_app --language ru --camera "$page" "${E2E_SAMPLE_FLAGS[@]}"
e2e_click 540 1520
e2e_wait_book_list
e2e_click 540 450 # Stars over Samarkand, the first card
e2e_wait_event "The code belongs to the book The Clockmaker's Owl"
e2e_shot 39-other-book-offer
e2e_expect_color "$E2E_LAST" 750 1205 224 108 43 30 "the open-the-book button"
e2e_has_dark "$E2E_LAST" 140 760 800 360
e2e_click 750 1205
e2e_wait_event "Done Preparing Video"
e2e_shot 40-other-book-playing
grep -q "QR code read: clockmakers_owl_0" "$E2E_OUT.err" || fail "the offered code was not played"
e2e_key Escape
e2e_wait_event "Closing Video"
# The page is still in view: its code was the one just played, and is passed over.
e2e_wait_event "QR code still in view, already handled: clockmakers_owl_0"
[ "$(e2e_count "Done Preparing Video")" -eq 1 ] || fail "closing the video played it again"
e2e_drag 540 1800 540 1100
e2e_wait_drawn QRReaderScene
e2e_shot_still 41-other-book-panel
e2e_expect_color "$E2E_LAST" 540 1000 255 255 255 12 "the open detail panel of The Clockmaker's Owl"
e2e_alive
log "passed"

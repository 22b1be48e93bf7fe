#!/usr/bin/env bash
# The reader's screens in the real window:
#   - after a video ends, Space and a click on the picture play it again from the start with
#     the playing controls (the pause mark) shown, as the replay button does;
#   - F11 where no window manager makes the window full screen: the window keeps 540x960 and
#     the whole video panel, its close button too, stays in view, also after a second F11;
#   - the mobile-data question's title is whole in all four languages, and the back key
#     answers the question as "cancel" and leaves the screen where it is;
#   - the detail panel shows a book's whole subtitle and description, in Uzbek and Japanese,
#     scrolling inside the card when they are longer than it.
#   tests/e2e/screens.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
E2E_SERVER="$1/tools/content-server/content-server"
SAMPLE="$1/content/sample"
TEXTS="$here/../../assets/Text"
source "$here/lib.sh"
e2e_setup

e2e_start_content_server "$SAMPLE/files"
BASE=$E2E_BASE
server_flags=(--content "$BASE" --probe "${BASE}booksData.json")

# ui_text LANG KEY: the UI text of KEY in the table of LANG (ru, uz, en, jp).
ui_text() {
  grep -A1 "\"key\": \"$2\"" "$TEXTS/localizationText_$1.json" | sed -n 's/.*"value": "\(.*\)".*/\1/p'
}

# expect_laid_out_whole TEXT WHAT: the program did not cut TEXT short: the texts it laid out on
# several lines or cut on their one line (the log of BC_TEXT_LAYOUT_LOG) hold no cut text that
# begins as TEXT does; where TEXT took several lines, they put together give TEXT.
expect_laid_out_whole() {
  local want=${1// /} found
  found=$(sed -n 's/^\[info\] text line \([0-9]*\)\/\([0-9]*\): /\1 \2 /p' "$E2E_OUT.err" |
    awk -v want="$want" '
      { n = $1; total = $2; $1 = ""; $2 = ""; line = substr($0, 3); gsub(/ /, "", line)
        if (n == 1) joined = ""; joined = joined line
        if (n == total && joined == want) ok = 1
        if (n == total && index(joined, "…") && index(want, substr(joined, 1, 6)) == 1) cut = 1 }
      END { if (ok) print "whole"; else if (cut) print "cut"; else print "one line" }')
  [ "$found" != cut ] || fail "$2 is cut: $(e2e_text_lines | tr '\n' '|')"
  log "$2: $found"
}

# --- The player after the end -------------------------------------------------------------
page=$(ls "$SAMPLE/pages"/*.png | grep -i 'stars_over_samarkand' | head -1)
[ -n "$page" ] || fail "no sample QR page of the first book"
log "a video played to its end: Space plays it again from the start with the pause mark shown"
e2e_start_app --language en "${server_flags[@]}" --network local --camera "$page"
e2e_click 540 1520
e2e_wait_book_list 3
e2e_click 540 450
e2e_wait_event "Done Preparing Video"
sleep 1 # the controls slide in
e2e_shot 51-playing
toggle_box="70 1710 130 130" # the play/pause toggle in the controls bar
e2e_wait_event "Video ended"
e2e_shot_still 52-ended
e2e_has_light "$E2E_LAST" 450 870 180 180 "the replay button"
e2e_boxes_apart "$E2E_ART/51-playing.png" "$E2E_LAST" $toggle_box 0.05 "the controls bar (slid out at the end)"
e2e_key space
e2e_wait_drawn QRReaderScene
sleep 1
e2e_shot 53-replayed-by-space
e2e_boxes_alike "$E2E_ART/51-playing.png" "$E2E_LAST" $toggle_box 0.06 "the pause mark"
e2e_no_light "$E2E_LAST" 450 870 180 60 "the replay button's top (it should be gone)"
e2e_expect_color "$E2E_LAST" 540 900 200 85 43 30 "the video's centre"
e2e_wait_event "Video ended"
log "and a click on the picture does the same"
e2e_shot_still 54-ended-again
e2e_click 540 700
e2e_wait_drawn QRReaderScene
sleep 1
e2e_shot 55-replayed-by-click
e2e_boxes_alike "$E2E_ART/51-playing.png" "$E2E_LAST" $toggle_box 0.06 "the pause mark"
e2e_no_light "$E2E_LAST" 450 870 180 60 "the replay button's top (it should be gone)"
[ "$(e2e_count "Done Preparing Video")" -eq 1 ] || fail "a replay opened the video again"

# --- F11 where the window keeps its size --------------------------------------------------
log "F11 with no window manager: the window stays 540x960 and the close button stays in view"
for round in 1 2; do
  e2e_key F11
  e2e_wait_event "window: stays 540x960"
  e2e_wait_drawn QRReaderScene
  sleep 0.3
  e2e_shot "56-f11-$round"
  [ "$(identify -format '%wx%h' "$E2E_LAST")" = 540x960 ] ||
    fail "the frame is $(identify -format '%wx%h' "$E2E_LAST"), not the window's 540x960"
  e2e_has_light "$E2E_LAST" 940 60 90 90 "the close button's mark"
  e2e_expect_color "$E2E_LAST" 540 900 200 85 43 30 "the video's centre"
  e2e_has_light "$E2E_LAST" 100 650 880 170 "the video's title band"
done
e2e_click 985 105 # the close button
e2e_wait_event "Closing Video"
e2e_stop_app

# --- The mobile-data question in four languages, and the back key ------------------------
for lang in ru uz en jp; do
  log "$lang: the mobile-data question's title is whole; Escape answers it and the screen stays"
  rm -rf "$E2E_WORK/data"/*
  e2e_start_app --language "$lang" "${server_flags[@]}" --network carrier --camera none
  e2e_click 540 1520
  e2e_wait_book_list
  expect_laid_out_whole "$(ui_text "$lang" language_chosen_text)" "the start button's acknowledgement"
  e2e_click 540 500 # the first book
  e2e_wait_event "camera: none asked for"
  e2e_drag 540 1800 540 1100
  e2e_wait_drawn QRReaderScene
  e2e_shot_still "57-$lang-panel"
  e2e_click 880 1400 # row 2: download
  e2e_wait_drawn QRReaderScene
  e2e_shot_still "58-$lang-question"
  e2e_expect_color "$E2E_LAST" 110 1000 255 255 255 12 "the question's card"
  title=$(ui_text "$lang" download_videos_permission_title_text)
  [ -n "$title" ] || fail "no title text in $lang"
  expect_laid_out_whole "$title" "the question's title"
  e2e_has_dark "$E2E_LAST" 120 620 840 150
  loads=$(e2e_count "Screen loaded:")
  e2e_key Escape
  e2e_wait_drawn QRReaderScene
  e2e_shot_still "59-$lang-escaped"
  [ "$(e2e_count "Screen loaded:")" -eq "$loads" ] || fail "Escape left the screen with the question open"
  e2e_expect_color "$E2E_LAST" 540 1000 255 255 255 12 "the detail panel, no scrim over it"
  grep -q "Video Downloaded" "$E2E_OUT.err" && fail "Escape confirmed the download"
  e2e_stop_app
done

# --- The detail panel's whole texts ---------------------------------------------------------
# One book with a long subtitle and a description far longer than the card, on the device.
served="$E2E_WORK/served"
mkdir -p "$served"
cp "$SAMPLE/files/owl_planets.jpg" "$SAMPLE/files/owl_planets_jp.jpg" "$served/"
e2e_stop_content_server
e2e_start_content_server "$served"
BASE=$E2E_BASE
uz_sub="Quyosh tizimi haqida ilk kitob: sakkiz sayyora, ularning yoʻldoshlari va yulduzlar"
uz_desc="Boyqush Orbita issiq Quyoshdan muzdek Neptungacha uchib boradi va yosh kitobxonlarga har bir sayyora haqida bittadan hayratlanarli fakt aytib beradi. Merkuriyda bir kun bir yildan uzunroq, Venerada esa Quyosh gʻarbdan chiqadi. Yer — suvli yagona sayyora, Mars esa qizil changga burkangan. Yupiter shunchalik kattaki, uning ichiga mingdan ortiq Yer sigʻadi. Saturnning halqalari muz va toshlardan iborat, Uran esa yonboshlab aylanadi. Oxirida Orbita Neptunning koʻk shamollari ostida uyiga qaytib, kitobxonni osmonga qarashga chorlaydi. OXIRI"
jp_sub="はじめての太陽系の本：八つの惑星と、その衛星と、遠くの星たち"
jp_desc="フクロウのオービットが、熱い太陽から氷の海王星まで飛びながら、惑星ごとにびっくりするような事実をひとつずつ教えてくれます。水星では一日が一年より長く、金星では太陽が西からのぼります。地球は水のある惑星で、火星は赤いちりにおおわれています。木星はとても大きく、地球が千個以上も入ります。土星の輪は氷と岩でできていて、天王星は横だおしで回っています。最後にオービットは海王星の青い風の中を家に帰り、読者に夜空を見上げようとよびかけます。おしまい"
cat >"$served/booksData.json" <<JSON
[{"name": {"ru": "Сова Орбита", "uz": "Boyqush Orbita", "en": "Orbit Owl", "jp": "フクロウのオービット"},
  "subname": {"ru": "Первая книга", "uz": "$uz_sub", "en": "A first book", "jp": "$jp_sub"},
  "description": {"ru": "Сова летит.", "uz": "$uz_desc", "en": "Orbit Owl flies.", "jp": "$jp_desc"},
  "logo": {"ru": "${BASE}owl_planets.jpg", "uz": "${BASE}owl_planets.jpg",
           "en": "${BASE}owl_planets.jpg", "jp": "${BASE}owl_planets_jp.jpg"},
  "video_ru": ["owl_planets_01.mp4"]}]
JSON
for lang in uz jp; do
  log "$lang: the detail panel shows the whole subtitle and description, scrolling inside the card"
  rm -rf "$E2E_WORK/data"/*
  cp "$served"/* "$E2E_WORK/data/"
  e2e_start_app --language "$lang" --content "$BASE" --network local --camera none
  e2e_click 540 1520
  e2e_wait_book_list 1
  e2e_click 540 450
  e2e_wait_event "camera: none asked for"
  e2e_drag 540 1800 540 1100
  e2e_wait_drawn QRReaderScene
  e2e_shot_still "60-$lang-panel"
  e2e_expect_color "$E2E_LAST" 540 1000 255 255 255 12 "the open detail panel"
  if [ "$lang" = uz ]; then sub=$uz_sub desc=$uz_desc; else sub=$jp_sub desc=$jp_desc; fi
  expect_laid_out_whole "$sub" "the subtitle"
  expect_laid_out_whole "$desc" "the description"
  # The card's text column (canvas 400..1010 x 406..794): dragged up, its end comes into view.
  e2e_drag 700 760 700 440
  e2e_wait_drawn QRReaderScene
  e2e_shot_still "61-$lang-panel-scrolled"
  e2e_expect_color "$E2E_LAST" 540 1000 255 255 255 12 "the detail panel, still open"
  e2e_boxes_apart "$E2E_ART/60-$lang-panel.png" "$E2E_LAST" 400 420 610 360 0.02 "the card's texts"
  e2e_stop_app
done

log "passed"

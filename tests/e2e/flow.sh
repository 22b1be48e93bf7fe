#!/usr/bin/env bash
# Drives the program through language choice, start and back, checking
# screenshots of each screen: tests/e2e/flow.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
E2E_SERVER="$1/tools/content-server/content-server"
source "$here/lib.sh"
e2e_setup
e2e_serve_sample "$1/content/sample"

accent="31 111 120"
cream="251 246 238"

log "language screen in the system language (English)"
e2e_start_app --language en --camera none "${E2E_SAMPLE_FLAGS[@]}"
e2e_shot 01-language
e2e_expect_color "$E2E_LAST" 60 400 $accent 24 "header"
e2e_has_dark "$E2E_LAST" 60 840 960 130
e2e_like_reference "$E2E_LAST" 60 840 960 130 language-title-en 0.06 "the English app title"

log "open the dropdown and choose Uzbek"
e2e_click 540 1305
e2e_wait_drawn LanguageSelectionScreen
e2e_shot 02-dropdown-open
for row in 562 702 844 984 1126; do # the prompt and each language's own name
  e2e_has_dark "$E2E_LAST" 180 "$row" 600 60
done
e2e_like_reference "$E2E_LAST" 140 524 800 696 dropdown-rows 0.06 "the open dropdown's rows"
e2e_click 540 880
e2e_wait_event "Language selected: Uzbek"
e2e_shot 03-uzbek-chosen
# The title is in Uzbek now: it is not the English one, and it is the Uzbek one.
e2e_boxes_apart "$E2E_ART/01-language.png" "$E2E_LAST" 60 840 960 130 0.05 "the app title"
e2e_unlike_reference "$E2E_LAST" 60 840 960 130 language-title-en 0.06 "the app title after choosing Uzbek"
e2e_like_reference "$E2E_LAST" 60 840 960 130 language-title-uz 0.06 "the Uzbek app title"

log "start: the book list opens in Uzbek"
e2e_click 540 1520
e2e_wait_book_list 3
e2e_shot 04-book-list
e2e_expect_color "$E2E_LAST" 60 400 $cream 24 "list background"
e2e_expect_color "$E2E_LAST" 540 40 $accent 24 "list header"
e2e_wait_log "Current language: Uzbek"
e2e_has_light "$E2E_LAST" 300 60 480 120 "the list's header text"
e2e_unlike_reference "$E2E_LAST" 300 60 480 120 list-header-en 0.06 "the list's header in Uzbek"
e2e_like_reference "$E2E_LAST" 300 60 480 120 list-header-uz 0.06 "the list's Uzbek header"

log "Escape returns to the language screen"
e2e_key Escape
e2e_wait_screen LanguageSelectionScreen
e2e_shot 05-back
e2e_expect_color "$E2E_LAST" 60 400 $accent 24 "header after Escape"

log "start again, then a rightward swipe wider than half the window returns"
e2e_click 540 1520
e2e_wait_book_list 3
e2e_shot 06-book-list-again
e2e_expect_color "$E2E_LAST" 60 400 $cream 24 "list background"
e2e_drag 60 1700 1000 1710
e2e_wait_screen LanguageSelectionScreen
e2e_shot 07-after-swipe
e2e_expect_color "$E2E_LAST" 60 400 $accent 24 "header after the swipe"
e2e_alive
log "passed"

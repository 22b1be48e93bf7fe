#!/usr/bin/env bash
# Drives the program through language choice, start and back, checking
# screenshots of each screen: tests/e2e/flow.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
source "$here/lib.sh"
e2e_setup

accent="31 111 120"
cream="251 246 238"

log "language screen in the system language (English)"
e2e_start_app --language en --camera none
e2e_shot 01-language
e2e_expect_color "$E2E_LAST" 60 400 $accent 24 "header"
e2e_has_dark "$E2E_LAST" 60 840 960 130

log "open the dropdown and choose Uzbek"
e2e_click 540 1305
e2e_shot 02-dropdown-open
e2e_click 540 880
e2e_shot 03-uzbek-chosen
e2e_wait_log "Language selected: Uzbek"

log "start: the book list opens in Uzbek"
e2e_click 540 1520
sleep 1.5
e2e_shot 04-book-list
e2e_expect_color "$E2E_LAST" 60 400 $cream 24 "list background"
e2e_expect_color "$E2E_LAST" 540 40 $accent 24 "list header"
e2e_wait_log "Current language: Uzbek"

log "Escape returns to the language screen"
e2e_key Escape
sleep 0.5
e2e_shot 05-back
e2e_expect_color "$E2E_LAST" 60 400 $accent 24 "header after Escape"

log "start again, then a rightward swipe wider than half the window returns"
e2e_click 540 1520
sleep 1.5
e2e_shot 06-book-list-again
e2e_expect_color "$E2E_LAST" 60 400 $cream 24 "list background"
e2e_drag 60 1700 1000 1710
sleep 0.5
e2e_shot 07-after-swipe
e2e_expect_color "$E2E_LAST" 60 400 $accent 24 "header after the swipe"
e2e_alive
log "passed"

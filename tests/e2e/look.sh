#!/usr/bin/env bash
# Starts the program in a window and saves screenshots of the language screen,
# for looking at by hand: tests/e2e/look.sh BUILD_DIR OUT_DIR [app flags...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="$2"
shift 2
source "$here/lib.sh"
e2e_setup
e2e_start_app "$@"
e2e_shot_still look
log "saved $E2E_LAST"

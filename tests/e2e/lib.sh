# Helpers for end-to-end tests: the real program in a window (under Xvfb
# when there is no display), driven with xdotool, looked at through its own
# screenshots (SIGUSR1 with BC_SCREENSHOT_DIR set) and ImageMagick.
#
# Coordinates given to the helpers are canvas coordinates of the 1080 x 1920
# reference layout; the window is 540 x 960, so they are halved.

E2E_TIMEOUT=${E2E_TIMEOUT:-20}
E2E_SCALE_NUM=1
E2E_SCALE_DEN=2

fail() {
  echo "E2E FAIL: $*" >&2
  if [ -n "${E2E_OUT:-}" ] && [ -f "$E2E_OUT.err" ]; then
    echo "e2e: the program's log ends:" >&2
    grep -v '^\[info\] text line ' "$E2E_OUT.err" | tail -n 25 | sed 's/^/  /' >&2
  fi
  exit 1
}
log() { echo "e2e: $*"; }

e2e_setup() {
  E2E_WORK=$(mktemp -d /tmp/bc-e2e.XXXXXX)
  E2E_ART=${E2E_ARTIFACTS:-$E2E_WORK/artifacts}
  mkdir -p "$E2E_ART" "$E2E_WORK/shots" "$E2E_WORK/data"
  [ -n "${E2E_KEEP:-}" ] && log "work folder (kept): $E2E_WORK"
  trap e2e_teardown EXIT
  if [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display itself and writes its number once it takes
    # connections: two runs on one machine never share a server (choosing a
    # number from the lock files raced, and a run could drive the other's).
    local number_file="$E2E_WORK/display"
    Xvfb -displayfd 3 -screen 0 1024x1200x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    E2E_XVFB=$!
    for _ in $(seq 1 100); do
      [ -s "$number_file" ] && break
      kill -0 "$E2E_XVFB" 2>/dev/null || break
      sleep 0.1
    done
    if [ ! -s "$number_file" ]; then
      echo "e2e: Xvfb did not start" >&2
      exit 1
    fi
    export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
  fi
}

e2e_teardown() {
  e2e_stop_app
  e2e_stop_content_server
  [ -n "${E2E_XVFB:-}" ] && kill "$E2E_XVFB" 2>/dev/null
  [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_WORK"
}

# e2e_start_app ARGS...: starts the program with a window of 540x960 on the X display (SDL is
# held to its X11 driver: without it, a display SDL cannot reach would silently give a window that
# is on no screen).
e2e_start_app() {
  E2E_OUT="$E2E_WORK/app-$RANDOM.log"
  : >"$E2E_OUT"
  SDL_VIDEODRIVER=x11 BC_SCREENSHOT_DIR="$E2E_WORK/shots" BC_TEXT_LAYOUT_LOG=1 \
    "$E2E_APP" --window 540x960 --data "$E2E_WORK/data" "$@" >"$E2E_OUT" 2>"$E2E_OUT.err" &
  E2E_PID=$!
  E2E_WID=""
  for _ in $(seq 1 $((E2E_TIMEOUT * 10))); do
    kill -0 "$E2E_PID" 2>/dev/null || { cat "$E2E_OUT.err" >&2; fail "the program ended at start"; }
    E2E_WID=$(xdotool search --pid "$E2E_PID" --name "Book Companion" 2>/dev/null | head -1 || true)
    [ -n "$E2E_WID" ] && break
    sleep 0.1
  done
  if [ -z "$E2E_WID" ]; then
    echo "e2e: windows named \"Book Companion\": $(xdotool search --name "Book Companion" 2>&1 | tr '\n' ' ')" >&2
    echo "e2e: windows of pid $E2E_PID: $(xdotool search --pid "$E2E_PID" 2>&1 | tr '\n' ' ')" >&2
    xwininfo -root -tree 2>&1 | head -20 >&2
    fail "no window appeared"
  fi
  E2E_MARK=0
  e2e_wait_drawn
}

e2e_stop_app() {
  if [ -n "${E2E_PID:-}" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$E2E_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$E2E_PID" 2>/dev/null || true
  fi
  E2E_PID=""
}

e2e_alive() { kill -0 "$E2E_PID" 2>/dev/null || { tail -20 "$E2E_OUT.err" >&2; fail "the program crashed"; }; }

# e2e_shot NAME: a screenshot of the next frame, copied to the artifacts as NAME.png.
e2e_shot() {
  e2e_alive
  local before
  before=$(grep -c '^screenshot ' "$E2E_OUT" || true)
  kill -USR1 "$E2E_PID"
  for _ in $(seq 1 $((E2E_TIMEOUT * 10))); do
    local now
    now=$(grep -c '^screenshot ' "$E2E_OUT" || true)
    if [ "$now" -gt "$before" ]; then
      local path
      path=$(grep '^screenshot ' "$E2E_OUT" | tail -1 | cut -d' ' -f2-)
      cp "$path" "$E2E_ART/$1.png"
      E2E_LAST="$E2E_ART/$1.png"
      return 0
    fi
    sleep 0.1
  done
  fail "no screenshot for $1"
}

_px() { echo $(( $1 * E2E_SCALE_NUM / E2E_SCALE_DEN )); }

# The input helpers set the mark first, so that a wait after them sees what they led to.
e2e_click() {
  e2e_alive
  e2e_mark
  xdotool mousemove --window "$E2E_WID" "$(_px "$1")" "$(_px "$2")"
  sleep 0.15
  xdotool mousedown 1
  sleep 0.12
  xdotool mouseup 1
  sleep 0.3
}

e2e_key() {
  e2e_alive
  e2e_mark
  xdotool key --window "$E2E_WID" "$1"
  sleep 0.4
}

# e2e_drag X1 Y1 X2 Y2: a press at the first point, moved in steps to the second.
e2e_drag() {
  e2e_alive
  e2e_mark
  xdotool mousemove --window "$E2E_WID" "$(_px "$1")" "$(_px "$2")"
  sleep 0.1
  xdotool mousedown 1
  sleep 0.1
  local i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    local x=$(( $1 + ($3 - $1) * i / 10 )) y=$(( $2 + ($4 - $2) * i / 10 ))
    xdotool mousemove --window "$E2E_WID" "$(_px "$x")" "$(_px "$y")"
    sleep 0.05
  done
  sleep 0.1
  xdotool mouseup 1
  sleep 0.4
}

# e2e_color IMG X Y: "R G B" of the pixel at canvas (X, Y).
e2e_color() {
  convert "$1" -format "%[fx:int(255*p{$(_px "$2"),$(_px "$3")}.r)] %[fx:int(255*p{$(_px "$2"),$(_px "$3")}.g)] %[fx:int(255*p{$(_px "$2"),$(_px "$3")}.b)]" info:
}

# e2e_expect_color IMG X Y R G B [TOLERANCE] [WHAT]
e2e_expect_color() {
  local got tol=${7:-24}
  got=$(e2e_color "$1" "$2" "$3")
  set -- "$1" "$2" "$3" "$4" "$5" "$6" "$tol" "${8:-pixel}" $got
  local dr=$(( $9 - $4 )) dg=$(( ${10} - $5 )) db=$(( ${11} - $6 ))
  [ ${dr#-} -le "$7" ] && [ ${dg#-} -le "$7" ] && [ ${db#-} -le "$7" ] ||
    fail "$8 at ($2,$3) of $(basename "$1") is ($9 ${10} ${11}), expected ($4 $5 $6)"
}

# e2e_ink IMG X Y W H: succeeds when the canvas box holds dark pixels (text).
e2e_has_dark() {
  local mean
  mean=$(convert "$1" -crop "$(_px "$4")x$(_px "$5")+$(_px "$2")+$(_px "$3")" -colorspace Gray -threshold 45% \
         -format "%[fx:mean]" info:)
  awk -v m="$mean" 'BEGIN { exit !(m < 0.995) }' || fail "no dark pixels (text) in ($2,$3,$4,$5) of $(basename "$1")"
}

# e2e_wait_log TEXT: waits for a line of the program's log (stderr) holding TEXT.
e2e_wait_log() {
  for _ in $(seq 1 $((E2E_TIMEOUT * 10))); do
    grep -qF -- "$1" "$E2E_OUT.err" && return 0
    e2e_alive
    sleep 0.1
  done
  fail "the log never showed: $1"
}

# --- Waiting for the program ----------------------------------------------------------------------
# The program logs "Screen loaded: NAME" when a screen has loaded and "Frame drawn: NAME" when it
# shows a frame after a change (a load, input, or a still spell). The waits below look for lines
# after a mark in the log (E2E_MARK, a line count): e2e_mark before an action, then wait for what
# the action leads to. Each wait moves the mark to the line it found, so waits in a row find their
# lines in that order.

# e2e_mark: the waits that follow look at the log from here on.
e2e_mark() { E2E_MARK=$(wc -l <"$E2E_OUT.err"); }

# e2e_wait_event TEXT [WHAT]: waits for a line holding TEXT after the mark; the mark moves to it.
e2e_wait_event() {
  local n
  for _ in $(seq 1 $((E2E_TIMEOUT * 20))); do
    n=$(tail -n +"$((E2E_MARK + 1))" "$E2E_OUT.err" | grep -nF -m1 -- "$1" | cut -d: -f1 || true)
    if [ -n "$n" ]; then
      E2E_MARK=$((E2E_MARK + n))
      return 0
    fi
    e2e_alive
    sleep 0.05
  done
  fail "the log never showed ${2:-$1} (after line $E2E_MARK)"
}

# e2e_wait_drawn [SCREEN]: waits for a frame shown after the mark (of SCREEN, if given).
e2e_wait_drawn() { e2e_wait_event "Frame drawn: ${1:-}" "a frame drawn${1:+ on $1}"; }

# e2e_wait_screen NAME: waits until the screen NAME has loaded after the mark and shown its first frame.
e2e_wait_screen() {
  e2e_wait_event "Screen loaded: $1"
  e2e_wait_drawn "$1"
}

# e2e_shot_still NAME: like e2e_shot, once the screen has stopped moving (a glide, a tween): shots
# are taken until two in a row are the same.
e2e_shot_still() {
  local previous=""
  for _ in $(seq 1 $((E2E_TIMEOUT * 4))); do
    e2e_shot "$1"
    if [ -n "$previous" ] && compare -metric AE "$previous" "$E2E_LAST" null: >/dev/null 2>&1; then
      return 0
    fi
    previous="$E2E_WORK/still-previous.png"
    cp "$E2E_LAST" "$previous"
    sleep 0.1
  done
  fail "the screen never stood still for $1"
}

# e2e_wait_book_list [COUNT]: waits until the book list has loaded after the mark and shows its
# books (COUNT of them, if given).
e2e_wait_book_list() {
  e2e_wait_event "Screen loaded: BookSelectionScene"
  e2e_wait_event "Books shown in the list: ${1:-}"
}

# e2e_count TEXT: how many lines of the log hold TEXT.
e2e_count() { grep -cF -- "$1" "$E2E_OUT.err" || true; }

# e2e_ink_fraction IMG X Y W H DARK|LIGHT: the fraction (0..1) of the canvas box's pixels
# that are dark (below 45% grey) or light (above 80% grey).
e2e_ink_fraction() {
  local op
  if [ "$6" = DARK ]; then op="-negate -threshold 55%"; else op="-threshold 80%"; fi
  # shellcheck disable=SC2086
  convert "$1" -crop "$(_px "$4")x$(_px "$5")+$(_px "$2")+$(_px "$3")" +repage -colorspace Gray $op \
    -format "%[fx:mean]" info:
}

# e2e_has_light IMG X Y W H [WHAT]: succeeds when the canvas box holds light pixels (text on a dark ground).
e2e_has_light() {
  local f
  f=$(e2e_ink_fraction "$1" "$2" "$3" "$4" "$5" LIGHT)
  awk -v m="$f" 'BEGIN { exit !(m > 0.005) }' || fail "no light pixels (${6:-text}) in ($2,$3,$4,$5) of $(basename "$1")"
}

# e2e_no_light IMG X Y W H [WHAT]: succeeds when the canvas box holds no light pixels.
e2e_no_light() {
  local f
  f=$(e2e_ink_fraction "$1" "$2" "$3" "$4" "$5" LIGHT)
  awk -v m="$f" 'BEGIN { exit !(m < 0.002) }' || fail "${6:-light pixels} in ($2,$3,$4,$5) of $(basename "$1") ($f)"
}

# e2e_expect_mean_above IMG X Y W H LEVEL [WHAT]: the canvas box's mean brightness (0..1) is above LEVEL.
e2e_expect_mean_above() {
  local m
  m=$(convert "$1" -crop "$(_px "$4")x$(_px "$5")+$(_px "$2")+$(_px "$3")" +repage -colorspace Gray \
      -format "%[fx:mean]" info:)
  awk -v m="$m" -v l="$6" 'BEGIN { exit !(m > l) }' || fail "${7:-box} ($2,$3,$4,$5) of $(basename "$1") is too dark ($m)"
}

# e2e_no_dark IMG X Y W H [WHAT]: succeeds when the canvas box holds no dark pixels.
e2e_no_dark() {
  local f
  f=$(e2e_ink_fraction "$1" "$2" "$3" "$4" "$5" DARK)
  awk -v m="$f" 'BEGIN { exit !(m < 0.002) }' || fail "${6:-dark pixels} in ($2,$3,$4,$5) of $(basename "$1") ($f)"
}

# _region_pixels_apart IMG1 IMG2 X Y W H: how many pixels of the canvas box differ.
_region_pixels_apart() {
  local crop="$(_px "$5")x$(_px "$6")+$(_px "$3")+$(_px "$4")" n
  convert "$1" -crop "$crop" +repage "$E2E_WORK/region-a.png"
  convert "$2" -crop "$crop" +repage "$E2E_WORK/region-b.png"
  n=$(compare -metric AE "$E2E_WORK/region-a.png" "$E2E_WORK/region-b.png" null: 2>&1 || true)
  case "$n" in '' | *[!0-9.e+]*) fail "cannot compare $(basename "$1") with $(basename "$2"): $n" ;; esac
  echo "$n"
}

# e2e_region_differs IMG1 IMG2 X Y W H: succeeds when the canvas box differs between the two.
e2e_region_differs() {
  local n
  n=$(_region_pixels_apart "$@")
  [ "$n" != "0" ] || fail "($3,$4,$5,$6) is the same in $(basename "$1") and $(basename "$2")"
}

# e2e_region_same IMG1 IMG2 X Y W H: succeeds when the canvas box is the same in both.
e2e_region_same() {
  local n
  n=$(_region_pixels_apart "$@")
  [ "$n" = "0" ] || fail "($3,$4,$5,$6) differs between $(basename "$1") and $(basename "$2") ($n pixels)"
}

# e2e_text_lines: the lines of every multi-line text the program laid out (the program
# runs with BC_TEXT_LAYOUT_LOG=1), one per output line.
e2e_text_lines() {
  sed -n 's/^\[info\] text line [0-9]*\/[0-9]*: //p' "$E2E_OUT.err"
}

# e2e_start_content_server ROOT [FLAGS...]: starts the content server ($E2E_SERVER) on a free port
# over ROOT, with FLAGS (e.g. --throttle 60000), and sets E2E_BASE to its base URL; it stops with
# the test.
e2e_start_content_server() {
  local root=$1
  shift
  "$E2E_SERVER" --port 0 --root "$root" "$@" >"$E2E_WORK/server.out" 2>"$E2E_WORK/server.err" &
  E2E_SERVER_PID=$!
  for _ in $(seq 1 100); do
    E2E_BASE=$(grep -o 'http://[^ ]*/public/files/' "$E2E_WORK/server.out" | head -1 || true)
    [ -n "$E2E_BASE" ] && return 0
    sleep 0.1
  done
  fail "the content server did not start"
}
# e2e_serve_sample SAMPLE_DIR: the sample content (SAMPLE_DIR/files, as the build writes it) served
# by a content server of the test's own on a free port, its catalogue naming that port, as the
# embedded server serves it on 4000; sets E2E_SAMPLE_FLAGS to the program's flags that use it.
# A script that runs the program on it thus neither needs port 4000 nor meets another run there.
e2e_serve_sample() {
  local served="$E2E_WORK/sample"
  rm -rf "$served"
  cp -r "$1/files" "$served"
  e2e_start_content_server "$served"
  sed -i "s|http://127.0.0.1:4000/public/files/|$E2E_BASE|g" "$served/booksData.json"
  grep -q "$E2E_BASE" "$served/booksData.json" || fail "the sample catalogue names no address to rewrite"
  E2E_SAMPLE_FLAGS=(--content "$E2E_BASE" --probe "${E2E_BASE}booksData.json")
}

e2e_stop_content_server() {
  [ -n "${E2E_SERVER_PID:-}" ] && kill "$E2E_SERVER_PID" 2>/dev/null && wait "$E2E_SERVER_PID" 2>/dev/null
  E2E_SERVER_PID=""
  return 0
}

# --- References: boxes cut from the screenshots of a good run -------------------------------------
# tests/e2e/references/NAME.png holds the canvas box of a screenshot, at the window's scale. A check
# compares the same box of a new screenshot with it, allowing for anti-aliasing and video
# compression: the normalised root-mean-square difference must stay under a tolerance. With
# E2E_CUT_REFERENCES=1 the checks cut and save the boxes instead (look at them before committing).
E2E_REFERENCES=${E2E_REFERENCES:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/references}

# _reference_distance IMG X Y W H REF: the normalised RMSE (0..1) between the canvas box of IMG and REF.
_reference_distance() {
  local crop="$(_px "$4")x$(_px "$5")+$(_px "$2")+$(_px "$3")" out
  convert "$1" -crop "$crop" +repage -alpha off "$E2E_WORK/box.png"
  out=$(compare -metric RMSE "$E2E_WORK/box.png" "$6" null: 2>&1 || true)
  out=${out##*(}
  out=${out%)*}
  case "$out" in '' | *[!0-9.e-]*) fail "cannot compare $(basename "$1") with $(basename "$6"): $out" ;; esac
  [ -n "${E2E_VERBOSE:-}" ] && echo "e2e: distance $out: ($2,$3,$4,$5) of $(basename "$1") to $(basename "$6")" >&2
  echo "$out"
}

# _cut_reference IMG X Y W H NAME: saves the box as the reference NAME, the first time a run asks.
_cut_reference() {
  grep -qx "$6" "$E2E_WORK/cut-references" 2>/dev/null && return 0
  echo "$6" >>"$E2E_WORK/cut-references"
  mkdir -p "$E2E_REFERENCES"
  convert "$1" -crop "$(_px "$4")x$(_px "$5")+$(_px "$2")+$(_px "$3")" +repage -alpha off \
    -define png:exclude-chunks=date,time "$E2E_REFERENCES/$6.png"
  log "cut reference $6 from $(basename "$1")"
}

# e2e_like_reference IMG X Y W H NAME [TOLERANCE] [WHAT]: the box looks like the reference NAME
# (default tolerance 0.06).
e2e_like_reference() {
  if [ -n "${E2E_CUT_REFERENCES:-}" ]; then _cut_reference "$@"; return 0; fi
  local ref="$E2E_REFERENCES/$6.png" d
  [ -f "$ref" ] || fail "no reference $ref (cut it with E2E_CUT_REFERENCES=1)"
  d=$(_reference_distance "$1" "$2" "$3" "$4" "$5" "$ref")
  awk -v d="$d" -v t="${7:-0.06}" 'BEGIN { exit !(d <= t) }' ||
    fail "${8:-the box} ($2,$3,$4,$5) of $(basename "$1") does not look like the reference $6 (distance $d)"
}

# e2e_unlike_reference IMG X Y W H NAME [TOLERANCE] [WHAT]: the box does not look like the reference
# NAME: it is further from it than TOLERANCE (default 0.06). Cutting references cuts nothing here.
e2e_unlike_reference() {
  [ -n "${E2E_CUT_REFERENCES:-}" ] && return 0
  local ref="$E2E_REFERENCES/$6.png" d
  [ -f "$ref" ] || fail "no reference $ref (cut it with E2E_CUT_REFERENCES=1)"
  d=$(_reference_distance "$1" "$2" "$3" "$4" "$5" "$ref")
  awk -v d="$d" -v t="${7:-0.06}" 'BEGIN { exit !(d > t) }' ||
    fail "${8:-the box} ($2,$3,$4,$5) of $(basename "$1") looks like the reference $6 (distance $d)"
}

# e2e_boxes_apart IMG1 IMG2 X Y W H [TOLERANCE] [WHAT]: the canvas box differs between the two
# screenshots by more than TOLERANCE (normalised RMSE, default 0.02): more than compression noise.
e2e_boxes_apart() {
  local crop="$(_px "$5")x$(_px "$6")+$(_px "$3")+$(_px "$4")" d
  convert "$2" -crop "$crop" +repage -alpha off "$E2E_WORK/box-b.png"
  d=$(_reference_distance "$1" "$3" "$4" "$5" "$6" "$E2E_WORK/box-b.png")
  awk -v d="$d" -v t="${7:-0.02}" 'BEGIN { exit !(d > t) }' ||
    fail "${8:-the box} ($3,$4,$5,$6) hardly changed from $(basename "$1") to $(basename "$2") (distance $d)"
}

# e2e_boxes_alike IMG1 IMG2 X Y W H [TOLERANCE] [WHAT]: the canvas box is the same in both, within
# TOLERANCE (default 0.03).
e2e_boxes_alike() {
  local crop="$(_px "$5")x$(_px "$6")+$(_px "$3")+$(_px "$4")" d
  convert "$2" -crop "$crop" +repage -alpha off "$E2E_WORK/box-b.png"
  d=$(_reference_distance "$1" "$3" "$4" "$5" "$6" "$E2E_WORK/box-b.png")
  awk -v d="$d" -v t="${7:-0.03}" 'BEGIN { exit !(d <= t) }' ||
    fail "${8:-the box} ($3,$4,$5,$6) differs between $(basename "$1") and $(basename "$2") (distance $d)"
}

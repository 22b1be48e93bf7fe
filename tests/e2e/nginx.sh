#!/usr/bin/env bash
# Published content on a standard web server: the sample content is built with
# bookcompanion-publish for nginx's address, nginx serves it with the
# repository's configuration (tools/publish/nginx/bookcompanion.conf; its own
# prefix, configuration and temporary folders, a free loopback port, in the
# foreground, as any user, stopped after), the headers a publisher relies on are there
# (byte ranges, ETag, cache lifetimes), and the app, in Russian (E2E_LANGUAGE
# sets another), pulls the catalogue, stores every icon, streams the video of
# a code on a printed page, and after a restart downloads a video whole and
# identical to the served file.
#   tests/e2e/nginx.sh BUILD_DIR [ARTIFACTS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
E2E_APP="$1/src/bookcompanion"
E2E_ARTIFACTS="${2:-}"
PUBLISH="$1/tools/publish/bookcompanion-publish"
VIDEOS="$1/content/sample/videos"
source "$here/lib.sh"
command -v nginx >/dev/null || PATH="$PATH:/usr/sbin"
command -v nginx >/dev/null || fail "nginx is not installed (scripts/bootstrap installs it)"
e2e_setup

WEB="$E2E_WORK/nginx"
FILES="$E2E_WORK/files"
mkdir -p "$WEB" "$FILES"
NGINX_PID=""
stop_nginx() {
  if [ -n "$NGINX_PID" ]; then
    kill "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
  fi
  NGINX_PID=""
}
trap 'stop_nginx; e2e_teardown' EXIT

# start_nginx PORT: nginx as the README runs it, in the foreground with the repository's
# nginx.conf and server block (tools/publish/nginx), unchanged but for the server block's
# two "site:" lines, set to this run's port and folder. Fails when the port is taken.
start_nginx() {
  local port=$1
  sed -e "s|^\( *\)listen 127.0.0.1:4000; |\1listen 127.0.0.1:$port; |" \
      -e "s|^\( *\)set \$bookcompanion_files /srv/bookcompanion/files/; |\1set \$bookcompanion_files $FILES/; |" \
      "$repo/tools/publish/nginx/bookcompanion.conf" >"$WEB/bookcompanion.conf"
  grep -q "listen 127.0.0.1:$port; " "$WEB/bookcompanion.conf" &&
    grep -q "set \$bookcompanion_files $FILES/; " "$WEB/bookcompanion.conf" ||
    fail "the nginx configuration no longer has the listen and folder lines this test sets"
  [ "$(diff "$repo/tools/publish/nginx/bookcompanion.conf" "$WEB/bookcompanion.conf" | grep -c '^>')" = 2 ] ||
    fail "the test changed more of the server block than its two site lines"
  cp "$repo/tools/publish/nginx/nginx.conf" "$WEB/nginx.conf"
  # As root, nginx hands requests to another user, who could not read this run's folders.
  local as_root=()
  [ "$(id -u)" = 0 ] && as_root=(-g "user $(id -un) $(id -gn);")
  : >"$WEB/error.log"
  nginx -p "$WEB" -c "$WEB/nginx.conf" -e stderr "${as_root[@]}" 2>"$WEB/error.log" &
  NGINX_PID=$!
  for _ in $(seq 1 50); do
    kill -0 "$NGINX_PID" 2>/dev/null || { wait "$NGINX_PID" 2>/dev/null || true; NGINX_PID=""; return 1; }
    curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0
    sleep 0.1
  done
  stop_nginx
  return 1
}

PORT=""
for _ in $(seq 1 20); do
  candidate=$((20000 + RANDOM % 40000))
  if start_nginx "$candidate"; then PORT=$candidate; break; fi
  grep -q "Address already in use" "$WEB/error.log" || { cat "$WEB/error.log" >&2; fail "nginx did not start"; }
done
[ -n "$PORT" ] || fail "no free port for nginx"
BASE="http://127.0.0.1:$PORT/public/files/"
log "nginx serves $FILES at $BASE"

log "publish the sample content into the served folder, for this address"
"$PUBLISH" build "$repo/content/sample/manifest.json" "$FILES" --base-url "$BASE" --input-dir "$VIDEOS" \
  >"$E2E_ART/build.txt" || { cat "$E2E_ART/build.txt"; fail "bookcompanion-publish build failed"; }
grep -q ": 0 problems\|: clean" "$E2E_ART/build.txt" || { cat "$E2E_ART/build.txt"; fail "the built folder has problems"; }
grep -q "\"$BASE" "$FILES/booksData.json" || fail "the catalogue's addresses are not under $BASE"
"$PUBLISH" sheets "$FILES" "$E2E_ART/sheets.pdf" >/dev/null || fail "no sheets"

log "headers: types, ETag, cache lifetimes, byte ranges"
# header FILE NAME: the response header NAME of a HEAD request for FILE.
header() {
  curl -sfI "$BASE$1" | tr -d '\r' | awk -v n="$(echo "$2" | tr 'A-Z' 'a-z')" \
    'BEGIN { FS=": " } tolower($1) == n { sub(/^[^:]*: /, ""); print }'
}
expect_header() {
  local got
  got=$(header "$1" "$2")
  [ "$got" = "$3" ] || fail "$2 of $1 is '$got', expected '$3'"
}
video=fox_forest_02.mp4
size=$(stat -c %s "$FILES/$video")
expect_header booksData.json Content-Type "application/json; charset=utf-8"
expect_header booksData.json Cache-Control "no-cache"
expect_header "$video" Content-Type "video/mp4"
expect_header "$video" Content-Length "$size"
expect_header "$video" Accept-Ranges "bytes"
expect_header "$video" Cache-Control "public, max-age=2592000"
expect_header fox_forest.jpg Content-Type "image/jpeg"
expect_header fox_forest.jpg Cache-Control "public, max-age=2592000"
expect_header fox_forest_jp.png Content-Type "image/png"
etag=$(header "$video" ETag)
[ -n "$etag" ] || fail "no ETag for $video"
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "If-None-Match: $etag" "$BASE$video")" = 304 ] ||
  fail "a request with the video's ETag was not answered 304"
curl -s -r 1000-1999 -D "$E2E_WORK/range.h" -o "$E2E_WORK/range.bin" "$BASE$video"
grep -q "^HTTP/1.1 206" "$E2E_WORK/range.h" || fail "a range request was not answered 206"
grep -qi "^Content-Range: bytes 1000-1999/$size" "$E2E_WORK/range.h" || fail "wrong Content-Range"
cmp -s "$E2E_WORK/range.bin" <(tail -c +1001 "$FILES/$video" | head -c 1000) || fail "the range's bytes differ"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$BASE")" = 403 ] || fail "the folder is listed"
[ "$(curl -s -o /dev/null -w '%{http_code}' "${BASE%public/files/}")" = 200 ] || fail "the site's root does not answer"
[ "$(curl -s -o /dev/null -w '%{http_code}' "${BASE}missing.mp4")" = 404 ] || fail "a missing file is not 404"
curl -s -D - -o /dev/null "${BASE}missing.mp4" | grep -qi '^Cache-Control' && fail "a 404 is given a cache lifetime"
[ "$(curl -s -o /dev/null -w '%{http_code}' -X PUT --data x "${BASE}new.mp4")" != 201 ] || fail "a PUT was accepted"
[ ! -e "$FILES/new.mp4" ] || fail "a PUT wrote a file"

log "the app (in ${E2E_LANGUAGE:-ru}): pull the catalogue, store the icons"
page=$(ls "$1"/content/sample/pages/*_ferris_fox_and_the_forest_of_lanterns.png 2>/dev/null | head -1 || true)
[ -f "$page" ] || fail "no sample page $page"
# No --probe: the system says whether there is a network; then the content server is asked.
app_flags=(--language "${E2E_LANGUAGE:-ru}" --content "$BASE" --catalogue "${BASE}booksData.json"
           --network local)
e2e_start_app "${app_flags[@]}" --camera "$page"
e2e_click 540 1520
e2e_wait_book_list 3
e2e_shot 41-preloaded
e2e_drag 540 600 540 1400
e2e_wait_event "Starting json download"
e2e_wait_event "Size is ready"
e2e_shot 42-icon-question
e2e_click 745 1205
e2e_wait_event "GetDownloadedBooksList()"
e2e_wait_event "Books shown in the list: 8"
e2e_shot_still 43-catalogue
cmp -s "$E2E_WORK/data/booksData.json" "$FILES/booksData.json" || fail "the device's catalogue differs from the served one"
for icon in fox_forest.jpg nimbus_cloud.jpg paper_boat.jpg owl_planets.jpg garden_abc.jpg; do
  [ -f "$E2E_WORK/data/$icon" ] || fail "icon $icon was not stored on the device"
  grep -q "GET /public/files/$icon HTTP/1.1\" 200" "$WEB/access.log" || fail "nginx did not serve $icon"
done

log "open the first catalogue book (after the three that ship with the app); its page's code streams from nginx"
e2e_click 540 1760
e2e_wait_event "webcam found"
e2e_wait_event "Done Preparing Video"
e2e_shot 44-streaming
e2e_expect_color "$E2E_LAST" 540 40 0 0 0 24 "black around the video"
grep -E -q "GET /public/files/fox_forest_0[123].mp4 HTTP/1.1\" 20[06] " "$WEB/access.log" ||
  fail "the video was not streamed from nginx"
e2e_stop_app

log "restart: the catalogue and its icons come from the device; download Ferris Fox's second video"
e2e_start_app "${app_flags[@]}" --camera none
e2e_click 540 1520
e2e_wait_book_list 8
e2e_shot_still 45-restarted
e2e_click 540 1760 # Ferris Fox, after the three books that ship with the app, as the catalogue lists them
e2e_wait_event "camera: none asked for"
e2e_drag 540 1800 540 1100
e2e_wait_drawn QRReaderScene
e2e_shot_still 46-panel
e2e_click 880 1400
e2e_wait_event "Video Downloaded"
e2e_shot_still 47-downloaded
saved=$(grep -o 'Save dir: .*' "$E2E_OUT.err" | tail -1 | sed 's|.*/||')
[ "$saved" = "$video" ] || fail "the downloaded video is '$saved', expected $video"
cmp -s "$E2E_WORK/data/$video" "$FILES/$video" || fail "the downloaded $video differs from the served file"
grep -q "GET /public/files/$video HTTP/1.1\" 200 $size" "$WEB/access.log" ||
  fail "nginx did not send $video whole ($size bytes)"
e2e_alive
e2e_stop_app
stop_nginx
cp "$WEB/access.log" "$E2E_ART/access.log"
log "passed"

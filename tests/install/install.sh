#!/usr/bin/env bash
# Installs the build into a temporary prefix, validates the desktop entry and the
# AppStream metadata, moves the prefix elsewhere (nothing may point back into the source
# or build tree) and starts the installed program headless: it must find its assets and
# sample content in the prefix and show its first screen.
#   tests/install/install.sh BUILD_DIR
set -euo pipefail
build=$1
id=example.bookcompanion.BookCompanion
work=$(mktemp -d /tmp/bc-install.XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "INSTALL FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/first" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }
mv "$work/first" "$work/prefix"
prefix="$work/prefix"

for f in bin/bookcompanion share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/256x256/apps/$id.png share/bookcompanion/assets/Text/localizationText_uz.json \
         share/bookcompanion/assets/preloaded-books.json share/bookcompanion/sample/files/booksData.json; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
ls "$prefix"/share/bookcompanion/sample/files/*.mp4 >/dev/null 2>&1 || fail "no sample videos are installed"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the desktop entry names another icon"
# The entry and the metadata name the app as its own title does, in each of its languages, and
# carry a generic name and a comment in each.
for pair in en: ru:ru uz:uz jp:ja; do
  table=${pair%%:*} locale=${pair#*:}
  title=$(grep -A1 '"key": "app_title_text"' "$prefix/share/bookcompanion/assets/Text/localizationText_$table.json" |
          sed -n 's/.*"value": "\(.*\)".*/\1/p')
  [ -n "$title" ] || fail "no app_title_text in the $table table"
  suffix=${locale:+[$locale]}
  grep -qxF "Name$suffix=$title" "$prefix/share/applications/$id.desktop" ||
    fail "the desktop entry's Name$suffix is not the app's title \"$title\""
  for field in GenericName Comment; do
    grep -q "^$field${locale:+\[$locale\]}=." "$prefix/share/applications/$id.desktop" ||
      fail "the desktop entry has no $field$suffix"
  done
  lang=${locale:+ xml:lang=\"$locale\"}
  grep -qF "<name$lang>$title</name>" "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "the AppStream name${locale:+ ($locale)} is not the app's title \"$title\""
done

mkdir -p "$work/data" "$work/shots"
SDL_VIDEODRIVER=offscreen BC_SCREENSHOT_DIR="$work/shots" \
  "$prefix/bin/bookcompanion" --data "$work/data" --camera none --language uz \
  >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 1 200); do
  grep -q "Current language: Uzbek" "$work/err" && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "the installed program ended at start"; }
  sleep 0.1
done
grep -q "Current language: Uzbek" "$work/err" || fail "the installed program did not start"
grep -qF "assets: $prefix/share/bookcompanion/assets, sample content: $prefix/share/bookcompanion/sample" \
  "$work/err" || { grep "assets:" "$work/err" >&2; fail "the installed program looks for its files elsewhere"; }
grep -q "not found\|not a valid UI text table" "$work/err" && { cat "$work/err" >&2; fail "a shipped file was not found"; }
# The embedded content server comes from the installed server module.
grep -qE "module server: loaded $prefix/lib[^ ]*/bookcompanion/libbookcompanion-server.so" "$work/err" ||
  { grep "module" "$work/err" >&2; fail "the installed program did not load its server module from the prefix"; }
sleep 1
kill -USR1 "$pid"
for _ in $(seq 1 100); do
  grep -q '^screenshot ' "$work/out" && break
  sleep 0.1
done
shot=$(grep '^screenshot ' "$work/out" | head -1 | cut -d' ' -f2-)
[ -f "$shot" ] || fail "no screenshot"
# The first screen: the header in the app's teal, the Uzbek title in dark ink below it.
header=$(convert "$shot" -format "%[fx:int(255*p{30,200}.r)] %[fx:int(255*p{30,200}.g)] %[fx:int(255*p{30,200}.b)]" info:)
[ "$header" = "31 111 120" ] || fail "the header is ($header), not the app's teal"
ink=$(convert "$shot" -crop 480x65+30+420 +repage -colorspace Gray -negate -threshold 55% -format "%[fx:mean]" info:)
awk -v m="$ink" 'BEGIN { exit !(m > 0.01) }' || fail "no title on the first screen"
echo "install: passed ($prefix)"

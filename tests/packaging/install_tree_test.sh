#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: every file is where a desktop
# looks for it, the desktop entry, the AppStream file and the style file's
# type pass their validators, the manual page renders without a warning and
# names the same options as `kavrik --help`.
#   install_tree_test.sh <build folder>
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
       XDG_STATE_HOME="$work/home/state" XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$HOME"
prefix="$work/prefix"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

export XDG_DATA_DIRS="$prefix/share:/usr/local/share:/usr/share"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

id=app.kavrik.Kavrik
expected=(
  bin/kavrik
  "share/applications/$id.desktop"
  share/mime/packages/kavrik.xml
  "share/metainfo/$id.metainfo.xml"
  share/man/man1/kavrik.1
  share/doc/kavrik/README.md share/doc/kavrik/LICENSE share/doc/kavrik/mcp-cli.md
  "share/icons/hicolor/scalable/apps/$id.svg"
)
sizes=(16 24 32 48 64 128 256 512)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/$id.png"); done
for f in "${expected[@]}"; do [ -f "$prefix/$f" ] || fail "$f was not installed"; done
[ -x "$prefix/bin/kavrik" ] || fail "bin/kavrik is not executable"

# Each PNG is drawn at its own size (width and height from the IHDR chunk).
for s in "${sizes[@]}"; do
  png="$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png"
  [ -f "$png" ] || continue
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w $h" = "$s $s" ] || fail "the ${s}x${s} icon is ${w}x${h}"
done

desktop="$prefix/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
grep -qx 'Exec=kavrik %F' "$desktop" || fail "the desktop entry does not run kavrik %F"
mimes="$(sed -n 's/^MimeType=//p' "$desktop")"
for t in image/jpeg image/png image/tiff image/heic image/heif application/x-kavrik-style; do
  [[ ";$mimes" == *";$t;"* ]] || fail "the desktop entry does not open $t"
done
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }

# The installation refreshed the prefix's MIME database: a style file is
# known by its type there, whatever the case of its extension.
for f in Warm.kvstyle Cold.KVSTYLE; do printf 'name = "%s"\n' "${f%.*}" >"$work/$f"; done
for f in "$work/Warm.kvstyle" "$work/Cold.KVSTYLE"; do
  type="$(gio info -a standard::content-type "$f" |
          sed -n 's/^ *standard::content-type: //p')"
  [ "$type" = application/x-kavrik-style ] || fail "$(basename "$f") is of type '$type'"
done

# The manual page renders without a warning.
page="$prefix/share/man/man1/kavrik.1"
man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >"$work/page.out" 2>"$work/page.err" || fail "man cannot render the page"
if [ -s "$work/page.err" ]; then cat "$work/page.err"; fail "man warns about the page"; fi
MANWIDTH=80 man -l "$page" 2>/dev/null | grep '^SYNOPSIS' >/dev/null || fail "the rendered page has no SYNOPSIS"

# The page and the help name the same options: the help's, and those the
# page describes in its MODES and OPTIONS entries.
"$prefix/bin/kavrik" --help >"$work/help.txt"
grep -oE -- '--[a-z][a-z-]*' "$work/help.txt" | sort -u >"$work/help.options"
awk '/^\.TP/ {getline; print}' "$page" | sed 's/\\-/-/g' | grep -oE -- '--[a-z][a-z-]*' | sort -u >"$work/page.options"
if ! diff -u --label help "$work/help.options" --label "man page" "$work/page.options"; then
  fail "the manual page and kavrik --help name different options"
fi
# Every usage line of the help is in the page's SYNOPSIS, word for word.
sed -n '/^Usage:/,/^$/p' "$work/help.txt" | sed 1d | sed -E 's/([^ ]) {3,}[^ ].*$/\1/' |
  awk '/^  kavrik/ {if (c) print c; c=$0; next} NF {c=c" "$0} END {if (c) print c}' |
  sed -E 's/^ +//; s/ +/ /g' >"$work/usage.lines"
MANWIDTH=1000 man -l "$page" 2>/dev/null | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' | sed -E 's/^ +//; s/ +/ /g' >"$work/page.synopsis"
while IFS= read -r line; do
  grep -qxF -- "$line" "$work/page.synopsis" || fail "the SYNOPSIS lacks: $line"
done <"$work/usage.lines"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "the installed tree is complete"

#!/usr/bin/env bash
# The package's list of libraries opened on first use matches what the
# sources open, and each relation names the package that holds the library
# on this machine, so an installed package never meets a missing library.
#   opened_libraries_test.sh <source folder>
set -euo pipefail
cd "$1"
list=packaging/opened-libraries.txt
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every soname the program opens by name: the tables of src/libraries and
# any other dlopen("...") call, comments aside.
opened="$( { grep -rhE 'KAVRIK_LIBRARY_TABLE\(|dlopen\("' src || true; } | grep -vE '^ *//' |
           grep -oE 'KAVRIK_LIBRARY_TABLE\([a-z0-9_]+, *"[^"]+"|dlopen\("[^"]+"' | sed -E 's/.*"([^"]+)"$/\1/' | sort -u)"
listed="$(grep -vE '^(#|$)' "$list" | awk '{print $1}' | sort -u)"
[ -n "$opened" ] || fail "found no library opened in src/ (has the way of opening them changed?)"

missing="$(comm -23 <(echo "$opened") <(echo "$listed"))"
stale="$(comm -13 <(echo "$opened") <(echo "$listed"))"
[ -z "$missing" ] || fail "opened by the sources but not in $list: $(echo $missing)"
[ -z "$stale" ] || fail "in $list but no longer opened by the sources: $(echo $stale)"

# The relation holds the package that owns the library here.
if command -v dpkg-query >/dev/null; then
  # One look-up for all of them: "package:arch: /usr/lib/.../soname" lines.
  mapfile -t patterns < <(echo "$listed" | sed 's|^|*/|')
  owners="$(dpkg-query -S "${patterns[@]}" 2>/dev/null || true)"
  while read -r soname relation; do
    owner="$(echo "$owners" | grep -E "/$soname\$" | head -n1 | cut -d: -f1 || true)"
    if [ -z "$owner" ]; then
      fail "$soname is in no installed package (run scripts/setup)"
      continue
    fi
    alternatives=" $(echo "$relation" | tr -d ' ' | tr '|' ' ') "
    [[ "$alternatives" == *" $owner "* ]] || fail "$soname is in $owner here, but $list gives: $relation"
  done < <(grep -vE '^(#|$)' "$list")
fi

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "$(echo "$opened" | wc -l) opened libraries, each with its package"

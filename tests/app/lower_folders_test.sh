#!/usr/bin/env bash
# The window's lower folders (document, workers, widgets, theme) build on
# nothing above them: none of their files includes a header of shell, panel,
# viewer, windows or styles_ui, nor declares the window's State to reach it
# without one.
#   lower_folders_test.sh <source folder>
set -euo pipefail
cd "$1/src/app"
lower=(document workers widgets theme)
upper='shell|panel|viewer|windows|styles_ui'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for folder in "${lower[@]}"; do
  [ -d "$folder" ] || fail "no folder src/app/$folder (were the folders renamed?)"
done
files="$(find "${lower[@]}" -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.inl' -o -name '*.h' \) | sort)"
[ -n "$files" ] || fail "found no source file in ${lower[*]}"

# "app/shell/x.hpp", <app/shell/x.hpp> or a path that climbs to one ("../shell/x.hpp").
upward="$(echo "$files" | xargs grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]((app|\.\.)/)*($upper)/" || true)"
[ -z "$upward" ] || fail "a lower folder includes a higher one:"$'\n'"$upward"

declared="$(echo "$files" | xargs grep -nE '(^|[{;[:space:]])(struct|class)[[:space:]]+State[[:space:]]*;' | grep -vE ':[0-9]+:[[:space:]]*//' || true)"
[ -z "$declared" ] || fail "a lower folder declares the window's State:"$'\n'"$declared"

[ "$failures" -eq 0 ] || exit 1
echo "$(echo "$files" | wc -l) files of ${lower[*]} include nothing above them"

#!/usr/bin/env bash
# The manual pages as a reader sees them:
#   manpage_test.sh BRAKOLIN_FORMAT PAGE...
# - every PAGE renders without a warning from man;
# - every line of brakolin-format --help says the same in brakolin-format.1 (options, exit
#   statuses, where the failure lines go);
# - every example of brakolin-format.1 prints what the page shows.
set -euo pipefail

exe=$1
shift
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

# Collapses runs of blanks and maps the typographic hyphens and minus back to "-".
flatten() {
  sed 's/‐/-/g; s/−/-/g' | tr -s ' \t\n' '   ' | sed 's/^ //; s/ $//'
}

format_page=""
for page in "$@"; do
  warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "man cannot render $page"
  [ -z "$warnings" ] || fail "$page: $warnings"
  case $(basename "$page") in brakolin-format.1) format_page=$page ;; esac
done
[ -n "$format_page" ] || { echo "FAIL: no brakolin-format.1 among the pages" >&2; exit 1; }

# --help, cut into the pieces a reader would look up in the page: the synopsis, the
# description, each option or status with its text, each paragraph of a section.
"$exe" --help >"$work/help"
awk '
  function flush() { if (unit != "") print unit; unit = "" }
  /^Usage: / { flush(); unit = substr($0, 8); flush(); intro = 1; next }
  /^$/ { flush(); intro = 0; next }
  intro { unit = unit " " $0; next }
  /^[A-Z][A-Za-z ]*:$/ { flush(); next }
  /^  [^ ]/ { flush(); unit = $0; next }
  /^   +[^ ]/ { unit = unit " " $0; next }
  { flush(); unit = $0 }
  END { flush() }
' "$work/help" >"$work/units"
[ "$(wc -l <"$work/units")" -ge 6 ] || fail "--help has fewer pieces than expected: $(cat "$work/units")"

MANWIDTH=1000 man -E UTF-8 -l "$format_page" 2>/dev/null | flatten >"$work/page"
while IFS= read -r unit; do
  want=$(flatten <<<"$unit")
  grep -qF -- "$want" "$work/page" || fail "the page does not say what --help says: $want"
done <"$work/units"

# The examples: between .EX and .EE, a line "$ command" is run (in one folder a block, standard
# error joined to standard output) and the lines up to the next command are what it prints.
awk -v dir="$work" '
  /^\.EX/ { inside = 1; block++; next }
  /^\.EE/ { inside = 0; next }
  inside {
    line = $0
    gsub(/\\-/, "-", line); gsub(/\\e/, "\\", line); gsub(/\\&/, "", line); gsub(/\\\(aq/, "\047", line)
    if (line ~ /^\$ /) print substr(line, 3) > (dir "/block" block ".sh")
    else print line > (dir "/block" block ".want")
  }
' "$format_page"
blocks=0
export PATH="$(cd "$(dirname "$exe")" && pwd):$PATH"
for script in "$work"/block*.sh; do
  [ -e "$script" ] || continue
  blocks=$((blocks + 1))
  mkdir "$script.dir"
  got=$(cd "$script.dir" && bash "$script" 2>&1) || true
  want=$(cat "${script%.sh}.want" 2>/dev/null || true)
  [ "$got" = "$want" ] || fail "example $(basename "$script"):"$'\n'"$(cat "$script")"$'\n'"prints:"$'\n'"$got"$'\n'"the page shows:"$'\n'"$want"
done
[ $blocks -gt 0 ] || fail "brakolin-format.1 has no examples"

[ $failed -eq 0 ] && echo "manual pages agree with --help and their examples"
exit $failed

#!/usr/bin/env bash
# Checks of the built Debian package; one check a run, so that each is its own test:
#   package_test.sh CHECK DEB VERSION
# CHECK is lintian, contents, desktop_entry, appstream or run_from_root.
set -euo pipefail

check=$1
deb=$2
version=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -f "$deb" ] || fail "no package at $deb; build it with scripts/package.sh"
[ "$(basename "$deb")" = "brakolin_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "unexpected package file name $(basename "$deb")"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
share=$root/usr/share
icon_sizes="16 24 32 48 64 128 256"

# Value of KEY in the [Desktop Entry] group of the desktop file $1.
desktop_value() {
  sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$2"'=//p}' "$1"
}

case $check in
  lintian)
    # Warnings fail the check as errors do; the infos are shown for whoever reads the log.
    rc=0
    lintian --info --display-info --fail-on error,warning "$deb" >"$root/lintian" 2>&1 || rc=$?
    grep -v 'running with root privileges is not recommended' "$root/lintian" || true
    [ $rc -eq 0 ] || fail "lintian found errors or warnings (status $rc)"
    ;;

  contents)
    expected="./usr/bin/brakolin
./usr/bin/brakolin-format
./usr/share/applications/brakolin.desktop
./usr/share/bash-completion/completions/brakolin-format
./usr/share/doc/brakolin/changelog.gz
./usr/share/doc/brakolin/copyright
./usr/share/icons/hicolor/scalable/apps/brakolin.svg
./usr/share/man/man1/brakolin-format.1.gz
./usr/share/man/man1/brakolin.1.gz
./usr/share/metainfo/org.example.brakolin.metainfo.xml"
    for size in $icon_sizes; do
      expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/brakolin.png"
    done
    # The command linked whole and position independent comes with the lintian override that says so.
    if file -b "$root/usr/bin/brakolin-format" | grep -q 'static-pie linked'; then
      expected+=$'\n'"./usr/share/lintian/overrides/brakolin"
    fi
    actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
    diff <(sort <<<"$expected") <(echo "$actual") || fail "the package's files differ from the list above"

    for size in $icon_sizes; do
      png=$share/icons/hicolor/${size}x${size}/apps/brakolin.png
      file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png is not a $size pixel PNG: $(file -b "$png")"
    done
    for exe in brakolin brakolin-format; do
      info=$(file -b "$root/usr/bin/$exe")
      grep -q 'ELF .* executable' <<<"$info" || fail "$exe: not an executable: $info"
      grep -q ', stripped' <<<"$info" || fail "$exe: not stripped: $info"
    done
    for page in brakolin brakolin-format; do
      gzip -t "$share/man/man1/$page.1.gz" || fail "$page.1.gz is no gzip file"
    done

    # The completion file: valid bash that, loaded as bash-completion loads it (its helpers stood in
    # for here), offers the options after "-" and JSON files otherwise.
    completion=$share/bash-completion/completions/brakolin-format
    bash -n "$completion" || fail "the completion file is not valid bash"
    offered=$(bash -c '
      _init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; }
      _filedir() { COMPREPLY=("files:${1:-any}"); }
      source "$1"
      complete -p brakolin-format | grep -q -- "-F _brakolin_format" || exit 1
      for line in "brakolin-format --c" "brakolin-format -i " "brakolin-format -- -"; do
        read -ra COMP_WORDS <<<"$line"; [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
        _brakolin_format; echo "${COMPREPLY[*]}"
      done' _ "$completion") || fail "the completion file does not complete brakolin-format"
    [ "$offered" = $'--check --crlf\nfiles:json\nfiles:any' ] || fail "the completion offers:"$'\n'"$offered"

    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = brakolin ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
    [ -n "$(field Section)" ] || fail "no Section"
    field Maintainer | grep -Eq '^[^<>]+ <[^<>@ ]+@[^<> ]+>$' || fail "Maintainer: $(field Maintainer)"
    # Found from the binaries: the window's toolkit and the engine's pattern library.
    depends=$(field Depends)
    for lib in libc6 libpcre2-16-0 libqt6widgets6; do
      grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    [ "$(field Description | wc -l)" -ge 3 ] || fail "Description has no long description"
    ;;

  desktop_entry)
    entry=$share/applications/brakolin.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate rejected $entry"
    [ "$(desktop_value "$entry" Type)" = Application ] || fail "Type"
    [ "$(desktop_value "$entry" Exec)" = "brakolin %f" ] || fail "Exec: $(desktop_value "$entry" Exec)"
    [ -x "$root/usr/bin/brakolin" ] || fail "the program that Exec names is not in the package"
    tr ';' '\n' <<<"$(desktop_value "$entry" MimeType)" | grep -qx application/json || fail "MimeType lacks application/json"
    categories=$(desktop_value "$entry" Categories)
    for c in Development Utility; do
      tr ';' '\n' <<<"$categories" | grep -qx "$c" || fail "Categories lack $c: $categories"
    done
    icon=$(desktop_value "$entry" Icon)
    [ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named $icon"
    for size in $icon_sizes; do
      [ -f "$share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "no $size pixel icon named $icon"
    done
    ;;

  appstream)
    # The tree check also finds the desktop file that the metadata launches.
    appstreamcli validate-tree --no-net --pedantic --strict "$root" || fail "appstreamcli rejected the tree"
    metainfo=$share/metainfo/org.example.brakolin.metainfo.xml
    grep -q '<id>org.example.brakolin</id>' "$metainfo" || fail "the metadata's id does not match its file name"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "no release entry for $version"
    grep -q '<screenshot type="default">' "$metainfo" || fail "no screenshot"
    ;;

  run_from_root)
    bin=$root/usr/bin
    [ "$("$bin/brakolin-format" --version)" = "brakolin-format $version" ] || fail "--version"
    help=$("$bin/brakolin-format" --help)
    grep -q '^Usage: brakolin-format \[OPTION\]... \[FILE\]...$' <<<"$help" || fail "--help has no usage line"
    for option in --in-place --check --crlf --lf; do
      grep -q -- "$option" <<<"$help" || fail "--help does not name $option"
    done

    # Lenient input, a date converted to the zone TZ names, LF by default, CR LF with --crlf.
    input="{a: 'x', \"when\": \"2021-06-15T08:30:00+03:00\", ok: TRUE,}"
    want=$'{\n  "a":"x",\n  "when":"2021-06-15T05:30:00.000",\n  "ok":true\n}'
    got=$(printf '%s' "$input" | TZ=UTC "$bin/brakolin-format")
    [ "$got" = "$want" ] || fail "format gave:"$'\n'"$got"
    got=$(printf '%s' "$input" | TZ=UTC "$bin/brakolin-format" --crlf | od -An -c | tr -d ' \n')
    [ "$got" = "$(printf '%s\n' "$want" | sed 's/$/\r/' | od -An -c | tr -d ' \n')" ] || fail "CR LF output differs"
    printf '%s' "$input" >"$root/in.json"
    [ "$(TZ=UTC "$bin/brakolin-format" "$root/in.json")" = "$want" ] || fail "format of a file"
    # In place, then checked.
    TZ=UTC "$bin/brakolin-format" --in-place "$root/in.json" || fail "--in-place ended with status $?"
    [ "$(cat "$root/in.json")" = "$want" ] || fail "--in-place wrote:"$'\n'"$(cat "$root/in.json")"
    TZ=UTC "$bin/brakolin-format" --check "$root/in.json" || fail "--check of a formatted file ended with status $?"

    # A failure: exit status 1, the two lines on standard error, nothing on standard output.
    rc=0
    out=$(printf '[1' | "$bin/brakolin-format" 2>"$root/err") || rc=$?
    [ $rc -eq 1 ] || fail "exit status $rc for bad JSON"
    [ -z "$out" ] || fail "output on failure: $out"
    [ "$(cat "$root/err")" = $'Не разобрать ничего\nUnexpected end of input. (Line: 1 Col: 2)' ] ||
      fail "failure lines: $(cat "$root/err")"

    # The window finds every library it needs, and starts and stays up without a screen.
    if ldd "$bin/brakolin" | grep 'not found'; then fail "brakolin lacks libraries"; fi
    rc=0
    QT_QPA_PLATFORM=offscreen timeout 3 "$bin/brakolin" </dev/null >"$root/out" 2>&1 || rc=$?
    [ $rc -eq 124 ] || fail "brakolin ended with status $rc before it was stopped: $(cat "$root/out")"
    ;;

  *)
    fail "unknown check $check"
    ;;
esac
echo "package check $check passed"

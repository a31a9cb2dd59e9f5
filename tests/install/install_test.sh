#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and checks what a user gets:
# every file in its place and nothing else, programs that start without a
# display and find their shipped files, user files in the XDG folders (never
# beside an installed program, even for root), valid menu entries, manual
# pages that render, and the DPG file type.
#   install_test.sh BUILD_DIR CMAKE
set -uo pipefail
build=$1
cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # man reads the pages as its own user
prefix=$work/usr
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }

programs=(pictpress wallforge thumbsmith driverstamp cardsetup clipview clippress langaudit langaudit-partner cardview)
windows=(pictpress wallforge thumbsmith driverstamp cardsetup clipview clippress langaudit cardview)
sizes=(16 24 32 48 64 128 256)

# ---- every file in its place, and nothing else
expected=(share/mime/packages/tessaro2-tools.xml share/doc/tessaro2-tools/copyright
  share/tessaro2-tools/wallforge/readme_eng.txt share/tessaro2-tools/wallforge/readme_jpn.txt
  share/tessaro2-tools/wallforge/sample.png
  share/tessaro2-tools/thumbsmith/readme_eng.txt share/tessaro2-tools/thumbsmith/readme_jpn.txt)
for p in "${programs[@]}"; do expected+=(bin/$p share/man/man1/$p.1.gz); done
for w in "${windows[@]}"; do
  expected+=(share/applications/tessaro2-$w.desktop share/icons/hicolor/scalable/apps/tessaro2-$w.svg)
  for s in "${sizes[@]}"; do expected+=(share/icons/hicolor/${s}x$s/apps/tessaro2-$w.png); done
done
list_files() { (cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
installed=$(list_files)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
if [ "$installed" != "$wanted" ]; then
  fail "installed files differ from the expected list:"
  diff <(echo "$wanted") <(echo "$installed") >&2
fi
[ -d "$prefix/share/tessaro2-tools/pictpress/misc/Sleevewright" ] || fail "no place for the cover tool"
for p in "${programs[@]}"; do [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"; done

# A PNG's width and height, from its IHDR chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }
for w in "${windows[@]}"; do
  for s in "${sizes[@]}"; do
    icon=$prefix/share/icons/hicolor/${s}x$s/apps/tessaro2-$w.png
    [ -f "$icon" ] && [ "$(png_size "$icon")" = "${s}x$s" ] || fail "$icon is not a ${s}x$s PNG"
  done
done
if ! cmp -s "$prefix/share/icons/hicolor/48x48/apps/tessaro2-pictpress.png" \
  "$prefix/share/icons/hicolor/48x48/apps/tessaro2-clipview.png"; then :; else fail "two tools share one icon"; fi

# ---- the installed programs, as a user without a display runs them
home=$work/home
mkdir -p "$home"
run() { env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"; }
for p in "${programs[@]}"; do
  out=$(run "$prefix/bin/$p" --version) || fail "$p --version failed"
  [[ "$out" == "$p 1."* ]] || fail "$p --version printed '$out'"
done

# --help names the files of the running copy.
help_place() { run "$prefix/bin/$1" --help | sed -n "s/^  $2  *//p"; }
expect_place() {
  local got
  got=$(help_place "$1" "$2")
  [ "$got" = "$3" ] || fail "$1 --help: $2 is '$got', expected '$3'"
}
for p in pictpress wallforge thumbsmith cardsetup clipview clippress cardview; do
  expect_place $p settings "$home/.config/tessaro2-tools/$p.ini"
done
expect_place wallforge "readme files" "$prefix/share/tessaro2-tools/wallforge/"
expect_place thumbsmith "readme files" "$prefix/share/tessaro2-tools/thumbsmith/"
expect_place wallforge log "$home/.local/state/tessaro2-tools/wallforge.log"
expect_place pictpress "cover tool" "$prefix/share/tessaro2-tools/pictpress/misc/Sleevewright/Sleevewright.exe"
for p in driverstamp cardsetup; do expect_place $p "work folder" "$home/.local/share/tessaro2-tools/$p/"; done
got=$(run XDG_CONFIG_HOME="$work/config" "$prefix/bin/pictpress" --help | sed -n 's/^  settings  *//p')
[ "$got" = "$work/config/tessaro2-tools/pictpress.ini" ] || fail "XDG_CONFIG_HOME not respected: '$got'"
for f in readme_eng.txt readme_jpn.txt; do
  for t in wallforge thumbsmith; do
    cmp -s "$(help_place $t "readme files")$f" "$build/bin/$t-data/$f" || fail "$t cannot find its $f"
  done
done

# A real run: the pack and the log go to the user's folders, nothing beside the program.
pictures=$work/pictures
mkdir -p "$pictures"
cp "$prefix/share/tessaro2-tools/wallforge/sample.png" "$pictures/"
run "$prefix/bin/wallforge" --batch "$pictures" 2>"$work/wallforge.err" || { cat "$work/wallforge.err" >&2; fail "wallforge --batch failed"; }
[ -s "$home/.local/share/tessaro2-tools/wallforge/bgpack.dat" ] || fail "no bgpack.dat in the user's data folder"
grep -q "sample.png" "$home/.local/state/tessaro2-tools/wallforge.log" || fail "no run log in the user's state folder"
# --settings still names the file: its output folder is used.
printf '[System]\r\nOutputPath=%s/\r\n' "$work/ipk" >"$work/mine.ini"
mkdir -p "$work/ipk"
run "$prefix/bin/pictpress" --batch --settings "$work/mine.ini" "$pictures" 2>"$work/pictpress.err" || { cat "$work/pictpress.err" >&2; fail "pictpress --batch failed"; }
[ -s "$work/ipk/pictures.ipk" ] || fail "pictpress --settings: no package in the folder the file names"
# cardview reads a card without writing to it, and reports what it found.
run "$prefix/bin/cardview" --report --lang en "$pictures" >"$work/cardview.out" 2>"$work/cardview.err" ||
  { cat "$work/cardview.err" >&2; fail "cardview --report found a problem in a folder of pictures"; }
grep -q "nothing will go wrong" "$work/cardview.out" || fail "cardview --report printed no summary"
run "$prefix/bin/cardview" --export "$work/export" "$work/ipk" 2>"$work/cardview.err" || { cat "$work/cardview.err" >&2; fail "cardview --export failed"; }
[ -s "$work/export/pictures.ipk/001.png" ] || fail "cardview --export wrote no picture of the package"
[ "$(list_files)" = "$wanted" ] || fail "a program wrote into the install prefix"

# ---- menu entries
for w in "${windows[@]}"; do
  entry=$prefix/share/applications/tessaro2-$w.desktop
  desktop-file-validate "$entry" || fail "$entry does not validate"
  for key in Name Name\\[ja\\] Comment Comment\\[ja\\] Categories; do
    grep -q "^$key=." "$entry" || fail "$entry has no $key"
  done
  grep -q "^Icon=tessaro2-$w$" "$entry" || fail "$entry names another icon"
  for program in $(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry"); do
    [ -x "$prefix/bin/$program" ] || fail "$entry starts $program, which is not installed"
  done
done
grep -q "^MimeType=video/x-dpg;$" "$prefix/share/applications/tessaro2-clipview.desktop" || fail "clipview does not open DPG files"
for w in pictpress thumbsmith wallforge cardview; do
  grep -q "^MimeType=inode/directory;$" "$prefix/share/applications/tessaro2-$w.desktop" || fail "$w does not open folders"
done

# ---- manual pages
for p in "${programs[@]}"; do
  page=$prefix/share/man/man1/$p.1.gz
  text=$(MANWIDTH=100 man --warnings -l "$page" 2>"$work/man.err") || fail "man -l $p failed"
  [ -s "$work/man.err" ] && { fail "man -l $p warns:"; cat "$work/man.err" >&2; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" <<<"$text" || fail "$p.1 has no $section"
  done
  grep -q -E "^       $p +- " <<<"$text" || fail "$p.1 does not name $p"
  # The options are those --help lists.
  for option in $(run "$prefix/bin/$p" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p'); do
    grep -q -- "^       $option" <<<"$text" || fail "$p.1 lacks $option"
  done
  grep -q "@[A-Z_]*@" <<<"$text" && fail "$p.1 keeps a placeholder"
done

# ---- the DPG file type
mkdir -p "$work/mime"
cp -r "$prefix/share/mime/packages" "$work/mime/"
update-mime-database "$work/mime" >"$work/mime.log" 2>&1 || { cat "$work/mime.log" >&2; fail "update-mime-database refused the DPG type"; }
grep -q "^video/x-dpg:\*\.dpg$" "$work/mime/globs" || fail "*.dpg is not video/x-dpg"
grep -q "DPG2" "$work/mime/magic" || fail "no DPG magic"

exit $status

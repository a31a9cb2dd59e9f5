#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package from the build and checks its control data and
# contents: computed library dependencies, files under /usr only.
#   package_test.sh BUILD_DIR CPACK
set -uo pipefail
build=$1
cpack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

(cd "$build" && "$cpack" -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
debs=("$work"/tessaro2-tools_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "no tessaro2-tools_*.deb"; exit 1; }
deb=${debs[0]}
[[ "$(basename "$deb")" == "tessaro2-tools_1.1_$(dpkg --print-architecture).deb" ]] || fail "package named $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = tessaro2-tools ] || fail "package name"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
grep -q -i -E 'example\.(org|com)|placeholder' <<<"$maintainer" && fail "placeholder maintainer: $maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libpng16-16 libdeflate0 libavcodec libavformat libsdl2 libc6 libstdc++6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
grep -v -q -E '^\./usr(/|$)|^\./$' <<<"$contents" && fail "files outside /usr: $(grep -v -E '^\./usr(/|$)|^\./$' <<<"$contents")"
for path in ./usr/bin/pictpress ./usr/bin/langaudit-partner ./usr/share/applications/tessaro2-clipview.desktop \
  ./usr/share/man/man1/wallforge.1.gz ./usr/share/tessaro2-tools/thumbsmith/readme_jpn.txt \
  ./usr/share/icons/hicolor/256x256/apps/tessaro2-cardsetup.png ./usr/share/mime/packages/tessaro2-tools.xml \
  ./usr/share/doc/tessaro2-tools/copyright ./usr/bin/cardview ./usr/share/applications/tessaro2-cardview.desktop; do
  grep -q -x -F "$path" <<<"$contents" || fail "the package lacks $path"
done
exit $status

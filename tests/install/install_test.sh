#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the built game into a fresh prefix, checks that a desktop finds its entry, icons and
# description there, and runs the installed game headless: it must find its assets from the
# prefix alone.
#   install_test.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

app=io.github.kerbside.kerbside
for f in games/kerbside share/games/kerbside/assets/scenes/Garage.json share/games/kerbside/config/links.json \
         share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
         share/icons/hicolor/16x16/apps/kerbside.png share/icons/hicolor/48x48/apps/kerbside.png \
         share/icons/hicolor/256x256/apps/kerbside.png share/man/man6/kerbside.6.gz \
         share/doc/kerbside/copyright share/doc/kerbside/changelog.gz; do
    [ -e "$prefix/$f" ] || fail "$f was not installed"
done
# Real files, not links back into the source tree.
[ -L "$prefix/share/games/kerbside/assets" ] && fail "the assets are a link, not a copy"
file_size=$(wc -c < "$prefix/share/icons/hicolor/256x256/apps/kerbside.png")
[ "$file_size" -gt 2000 ] || fail "the 256 px icon is only $file_size bytes"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/$app.desktop" || fail "desktop entry"
else
    echo "install test: desktop-file-validate is not installed; entry not validated"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --pedantic --no-net "$prefix/share/metainfo/$app.metainfo.xml" >/dev/null ||
        fail "metainfo: $(appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml")"
else
    echo "install test: appstreamcli is not installed; metainfo not validated"
fi

# One version everywhere: the program's, the newest release of the metainfo and of the changelog.
version=$("$prefix/games/kerbside" --version | head -1 | sed 's/^kerbside //')
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$app.metainfo.xml" ||
    fail "the metainfo has no release $version"
[ "$(grep -o '<release version="[^"]*"' "$prefix/share/metainfo/$app.metainfo.xml" | head -1)" = \
  "<release version=\"$version\"" ] || fail "the metainfo's newest release is not $version"
zcat "$prefix/share/doc/kerbside/changelog.gz" | head -1 | grep -q "^kerbside ($version) " ||
    fail "the changelog does not begin with $version"
zcat "$prefix/share/man/man6/kerbside.6.gz" | grep -q "^\.TH KERBSIDE 6 .*\"kerbside $version\"" ||
    fail "the manual page is not of $version"

# Run from elsewhere, so nothing is found through the working directory.
cd /
out=$("$prefix/games/kerbside" --headless --seconds 2 --no-sound --data-dir "$prefix/data" --log 2>&1) ||
    fail "the installed game failed: $out"
echo "$out" | grep -q "Garage" || fail "the installed game did not reach the garage: $out"
[ -e "$prefix/data/progress.db" ] || fail "the installed game saved nothing in its data folder"
# The privacy policy is the page installed with the assets, opened as a local file.
out=$(printf 'set store GetInfo 1\nwait 1.5\ntap button:MAINMENU.pp\nprint log\n' |
      "$prefix/games/kerbside" --headless --no-sound --data-dir "$prefix/data" --script - 2>&1) ||
    fail "the installed game failed on its privacy button: $out"
echo "$out" | grep -q "would open file://.*/share/games/kerbside/assets/privacy.html" ||
    fail "the installed privacy page was not opened: $out"
echo "install test: installed into $prefix and ran"

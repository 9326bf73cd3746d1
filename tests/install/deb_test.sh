#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the built Debian package: its control fields, that everything it carries lies under
# /usr in the games layout, a stripped game with its symbols in the -dbgsym package, the manual
# page, the licence and changelog, the desktop entry and metainfo, what lintian says, and that
# the game unpacked from it alone runs headless and finds its assets.
#   deb_test.sh PACKAGE.deb
set -eu
deb=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

[ -f "$deb" ] || fail "no package at $deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kerbside ] || fail "package name: $(field Package)"
[ "$(field Section)" = games ] || fail "section: $(field Section)"
depends=$(field Depends)
for dep in libgl1 libegl1 libgles2 libsdl2-2.0-0 libbullet3 libsqlite3-0 libfontconfig1 \
           fonts-dejavu-core; do
    echo "$depends" | grep -q "\\b$dep" || fail "Depends lacks $dep: $depends"
done
# The GL libraries, not a driver: the system picks the driver behind them.
echo "$depends" | grep -q "mesa" && fail "Depends names a Mesa driver: $depends"
field Recommends | grep -q "\\bxdg-utils\\b" || fail "Recommends lacks xdg-utils"
maintainer=$(field Maintainer)
echo "$maintainer" | grep -Eq '^[^<]+ <[^@<>]+@[^@<>]+\.[a-z]+>$' || fail "maintainer: $maintainer"
echo "$maintainer" | grep -q "localhost" && fail "maintainer at localhost: $maintainer"
# An extended description: the summary line and at least one more.
[ "$(field Description | wc -l)" -gt 2 ] || fail "no extended description"

outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '^\./$' | grep -v '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
dpkg-deb --contents "$deb" | awk '{print $6}' | grep -q '^\./usr/bin/' && fail "something in /usr/bin"

dpkg-deb -x "$deb" "$root" || fail "could not unpack $deb"
app=io.github.kerbside.Kerbside
for f in usr/games/kerbside usr/share/games/kerbside/assets/scenes/Garage.json \
         usr/share/games/kerbside/config/links.json \
         usr/share/applications/$app.desktop usr/share/metainfo/$app.metainfo.xml \
         usr/share/icons/hicolor/256x256/apps/kerbside.png usr/share/man/man6/kerbside.6.gz \
         usr/share/doc/kerbside/copyright usr/share/doc/kerbside/changelog.gz; do
    [ -e "$root/$f" ] || fail "$f is not in the package"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$root/usr/share/doc/kerbside/copyright" || fail "the copyright file is not machine-readable"
zcat "$root/usr/share/doc/kerbside/changelog.gz" | head -1 |
    grep -q "^kerbside ($(field Version)) " || fail "the changelog does not begin with $(field Version)"

# Stripped, with its debugging symbols beside it in kerbside-dbgsym, found by build id.
file "$root/usr/games/kerbside" | grep -q ', stripped' || fail "the game is not stripped"
dbgsym=$(dirname "$deb")/kerbside-dbgsym_$(field Version)_$(field Architecture).ddeb
[ -f "$dbgsym" ] || fail "no debug-symbols package at $dbgsym"
build_id=$(readelf -n "$root/usr/games/kerbside" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
[ -n "$build_id" ] || fail "the game has no build id"
dpkg-deb --contents "$dbgsym" | grep -q "usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" | cut -c3-).debug" ||
    fail "kerbside-dbgsym lacks the symbols of build $build_id"

# The manual page reads without a warning, and names every flag --help does.
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/kerbside.6.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the manual page: $man_warnings"
manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/usr/share/man/man6/kerbside.6.gz" 2>/dev/null)
for flag in $("$root/usr/games/kerbside" --help | grep -o '^  \(-[a-z], \)\?--[a-z-]*' | sed 's/.*--/--/'); do
    echo "$manual" | grep -q -- "$flag" || fail "the manual page lacks $flag"
done

desktop-file-validate "$root/usr/share/applications/$app.desktop" || fail "desktop entry"
appstream_out=$(appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/$app.metainfo.xml" 2>&1) ||
    fail "metainfo: $appstream_out"
# The one hint left is about the upper-case letter of the app id, which desktops already know
# the game by: renaming it would orphan its menu entry and window class.
issues=$(echo "$appstream_out" | grep -E '^[EWIP]: ' | grep -v 'cid-contains-uppercase-letter' || true)
[ -z "$issues" ] || fail "metainfo: $issues"

if command -v lintian >/dev/null; then
    tags=$(lintian --fail-on none --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ' || true)
    [ -z "$tags" ] || fail "lintian: $tags"
else
    echo "package test: lintian is not installed; the package was not linted"
fi

cd /
out=$("$root/usr/games/kerbside" --headless --seconds 2 --no-sound --data-dir "$root/data" --log 2>&1) ||
    fail "the packaged game failed: $out"
echo "$out" | grep -q "Garage" || fail "the packaged game did not reach the garage: $out"
echo "package test: $(basename "$deb") unpacked and ran"

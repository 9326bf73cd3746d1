#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the built Debian package: its control fields, that everything it carries lies under
# /usr in the games layout, a stripped game with its symbols in the -dbgsym package, the manual
# page, the licence and changelog, the desktop entry and metainfo, what lintian says, and that
# the game unpacked from it alone runs headless and finds its assets.
#   deb_test.sh PACKAGE.deb
set -eu
deb=$(realpath "$1")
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
dpkg-deb --contents "$deb" | awk '{print $6}' | grep '^\./usr/bin/' && fail "something in /usr/bin"

dpkg-deb -x "$deb" "$root" || fail "could not unpack $deb"
app=io.github.kerbside.kerbside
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
dpkg-deb --contents "$dbgsym" | grep "usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" | cut -c3-).debug" >/dev/null ||
    fail "kerbside-dbgsym lacks the symbols of build $build_id"
bad_sums=$(dpkg-deb --info "$dbgsym" md5sums | awk '{print $2}' | grep -v '^usr/lib/debug/' || true)
[ -z "$bad_sums" ] || fail "kerbside-dbgsym's md5sums list files it does not install: $bad_sums"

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
issues=$(echo "$appstream_out" | grep -E '^[EWIP]: ' || true)
[ -z "$issues" ] || fail "metainfo: $issues"

if command -v lintian >/dev/null; then
    tags=$(lintian --fail-on none --tag-display-limit 0 "$deb" "$dbgsym" 2>&1 | grep -E '^[EW]: ' || true)
    [ -z "$tags" ] || fail "lintian: $tags"
else
    echo "package test: lintian is not installed; the package was not linted"
fi

cd /
out=$("$root/usr/games/kerbside" --headless --seconds 2 --no-sound --data-dir "$root/data" --log 2>&1) ||
    fail "the packaged game failed: $out"
echo "$out" | grep -q "Garage" || fail "the packaged game did not reach the garage: $out"

# On a machine of its own (CI's fresh container), the package installed as a player installs it:
# the game starts from /usr/games, and removing the package leaves nothing of it behind.
if [ "${KERBSIDE_INSTALL_DEB:-0}" = 1 ]; then
    apt-get install -y "$deb" >/dev/null 2>&1 || fail "apt-get could not install $deb"
    # The PATH Debian gives a player (/etc/profile), through which the menu entry's Exec runs.
    found=$(PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games sh -c 'command -v kerbside')
    [ "$found" = /usr/games/kerbside ] || fail "a player's PATH finds \"$found\", not /usr/games/kerbside"
    out=$(/usr/games/kerbside --headless --seconds 2 --no-sound --data-dir "$root/installed" --log 2>&1) ||
        fail "the installed game failed: $out"
    echo "$out" | grep -q "Garage" || fail "the installed game did not reach the garage: $out"
    man -w kerbside >/dev/null 2>&1 || fail "man kerbside finds no page"
    apt-get purge -y kerbside >/dev/null 2>&1 || fail "apt-get could not remove the package"
    [ ! -e /usr/games/kerbside ] && [ ! -e /usr/share/games/kerbside ] ||
        fail "files left after the package was removed"
    echo "package test: installed, started from /usr/games/kerbside and removed"
fi
echo "package test: $(basename "$deb") unpacked and ran"

#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the built Debian package: its control fields, that everything it carries lies under
# /usr, and that the game unpacked from it alone runs headless and finds its assets.
#   deb_test.sh PACKAGE.deb
set -eu
deb=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

[ -f "$deb" ] || fail "no package at $deb"
control=$(dpkg-deb --field "$deb" Package Architecture Depends Maintainer) || fail "not a package: $deb"
echo "$control" | grep -q '^Package: kerbside$' || fail "package name: $control"
for lib in libsdl2-2.0-0 libbullet libsqlite3-0 fonts-dejavu-core; do
    echo "$control" | grep -q "$lib" || fail "Depends lacks $lib: $control"
done
outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '^\./$' | grep -v '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

dpkg-deb -x "$deb" "$root" || fail "could not unpack $deb"
app=io.github.kerbside.Kerbside
for f in usr/games/kerbside usr/share/games/kerbside/assets/scenes/Garage.json \
         usr/share/applications/$app.desktop usr/share/metainfo/$app.metainfo.xml \
         usr/share/icons/hicolor/256x256/apps/kerbside.png; do
    [ -e "$root/$f" ] || fail "$f is not in the package"
done
cd /
out=$("$root/usr/games/kerbside" --headless --seconds 2 --no-sound --data-dir "$root/data" --log 2>&1) ||
    fail "the packaged game failed: $out"
echo "$out" | grep -q "Garage" || fail "the packaged game did not reach the garage: $out"
echo "package test: $(basename "$deb") unpacked and ran"

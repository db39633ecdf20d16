#!/usr/bin/env bash
# Builds the Debian package: a Release build into build-package/ (or $KELVORA_PACKAGE_BUILD_DIR),
# its installed files checked (desktop entry, AppStream metainfo), then CPack. Prints the
# package's path; everything else goes to standard error.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVORA_PACKAGE_BUILD_DIR:-$here/build-package}
bash "$here/scripts/setup.sh" --package >&2
KELVORA_BUILD_DIR=$build bash "$here/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DKELVORA_TESTS=OFF -DKELVORA_BENCH=OFF >&2

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
desktop-file-validate "$stage/usr/share/applications/kelvora.desktop" >&2
appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml >&2

rm -f "$build"/kelvora_*.deb
(cd "$build" && cpack -G DEB >&2)
package=$(ls "$build"/kelvora_*.deb)
dpkg-deb --field "$package" Package Version Depends Recommends >&2
echo "$package"

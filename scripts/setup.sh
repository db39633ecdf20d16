#!/usr/bin/env bash
# Installs everything Kelvora needs to build, test and run on Debian 12, and registers the
# SQLite3 ODBC driver under the name the program's connection strings use. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev libqscintilla2-qt6-dev
  unixodbc unixodbc-dev libsqliteodbc sqlite3 libsqlite3-dev
  libcpp-httplib-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps fonts-dejavu-core
  xdotool imagemagick
  clang libclang-rt-14-dev
  poppler-utils
)

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  sudo_if_needed apt-get update
  sudo_if_needed apt-get install -y --no-install-recommends "${missing[@]}"
fi

driver_name="SQLite3 ODBC Driver"
if ! odbcinst -q -d -n "$driver_name" >/dev/null 2>&1; then
  lib=$(dpkg -L libsqliteodbc | grep -m1 '/libsqlite3odbc\.so$')
  tmpl=$(mktemp)
  printf '[%s]\nDescription=SQLite3 ODBC Driver\nDriver=%s\nSetup=%s\nUsageCount=1\n' \
    "$driver_name" "$lib" "$lib" >"$tmpl"
  sudo_if_needed odbcinst -i -d -f "$tmpl" >/dev/null
  rm -f "$tmpl"
fi
echo "setup: ready"

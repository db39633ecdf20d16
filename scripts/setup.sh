#!/usr/bin/env bash
# Installs what Kelvora needs on Debian 12 and registers the SQLite3 ODBC driver under the name
# the program's connection strings use. Safe to run again.
#   scripts/setup.sh            what building and running the program need (scripts/run.sh)
#   scripts/setup.sh --tests    also what the tests, benchmarks, fuzzing and screenshots need:
#                               the server engines with their ODBC drivers, the test and
#                               benchmark libraries, clang, Xvfb and the picture tools
#                               (scripts/test.sh)
#   scripts/setup.sh --package  also the tools scripts/package.sh builds and checks the
#                               Debian package with
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev libqscintilla2-qt6-dev
  unixodbc unixodbc-dev libsqliteodbc libsqlite3-dev
  libcpp-httplib-dev qtkeychain-qt6-dev
  fonts-dejavu-core
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps xdotool imagemagick poppler-utils sqlite3
  clang libclang-rt-14-dev
  postgresql odbc-postgresql mariadb-server mariadb-client odbc-mariadb
)
package_packages=(dpkg-dev file desktop-file-utils appstream)

tests=
for argument in "$@"; do
  case $argument in
    --tests) packages+=("${test_packages[@]}"); tests=1 ;;
    --package) packages+=("${package_packages[@]}") ;;
    *) echo "setup: unknown option $argument (--tests, --package)" >&2; exit 2 ;;
  esac
done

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
  # The server packages would start system services; the tests start private servers of
  # their own, so none is started here.
  policy=/usr/sbin/policy-rc.d
  made_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | sudo_if_needed tee "$policy" >/dev/null
    sudo_if_needed chmod 755 "$policy"
    made_policy=1
  fi
  sudo_if_needed apt-get install -y --no-install-recommends "${missing[@]}" || { [ -z "$made_policy" ] || sudo_if_needed rm -f "$policy"; exit 1; }
  [ -z "$made_policy" ] || sudo_if_needed rm -f "$policy"
fi

# Drivers under the names connection strings use (the packages register them, but not on
# every install path, and the SQLite one under another name).
register_driver() {  # name package library description [setup: the library is its own setup]
  odbcinst -q -d -n "$1" >/dev/null 2>&1 && return 0
  local lib tmpl
  lib=$(dpkg -L "$2" | grep -m1 "/$3\$")
  tmpl=$(mktemp)
  printf '[%s]\nDescription=%s\nDriver=%s\n%bUsageCount=1\n' "$1" "$4" "$lib" "${5:+Setup=$lib\n}" >"$tmpl"
  sudo_if_needed odbcinst -i -d -f "$tmpl" >/dev/null
  rm -f "$tmpl"
}
register_driver "SQLite3 ODBC Driver" libsqliteodbc libsqlite3odbc.so "SQLite3 ODBC Driver" setup
if [ -n "$tests" ]; then
  register_driver "PostgreSQL Unicode" odbc-postgresql psqlodbcw.so "PostgreSQL ODBC driver (Unicode)"
  register_driver "MariaDB Unicode" odbc-mariadb libmaodbc.so "MariaDB Connector/ODBC (Unicode)"
fi
echo "setup: ready"

#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb into docs/screenshots/ (after scripts/build.sh):
# start.png (the task selector over a few sample tasks), options.png (the options window) and
# task.png (a task opened from the command line).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=${KELVORA_BUILD_DIR:-$here/build}/app/kelvora
out=$here/docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sample tasks, the most recently used first in the list.
task() {  # id, name, days since last use, archived date (optional)
  local folder=$work/data/Tasks/$1
  mkdir -p "$folder"
  printf '[Task]\r\nName=%s\r\n' "$2" > "$folder/_contents.ini"
  if [ -n "${4:-}" ]; then printf 'Archived=%s\r\n' "$4" >> "$folder/_contents.ini"; fi
  touch -d "$3 days ago" "$folder/_contents.ini"
}
task 10000001 "Facturación de marzo" 12
task 10000002 "Índices del módulo de clientes" 3
task 10000003 "Cierre mensual: revisión de paquetes" 1
task 10000004 "Informe de ventas por región" 0
task 10000005 "Migración antigua" 40 "2024-03-05 14:07:09"

shot() {  # picture name, window to grab (empty: the first window), then the program's arguments
  local name=$1 window=$2; shift 2
  KELVORA_DATA=$work/data KELVORA_CONFIG=$work/config KELVORA_EXIT_WHEN_SHOWN=1 \
    KELVORA_SCREENSHOT="$out/$name.png" KELVORA_SCREENSHOT_WINDOW="$window" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$@"
}
shot start ""
shot options options
# A task with notes and a few board items.
mkdir -p "$work/data/Tasks/00000015"
printf '[Task]\r\nName=RD 15 fix invoices\r\n[Content]\r\n1=200,300,0,0,EMP (TABLE, SCOTT)\r\n2=1900,300,0,0,PK_INVOICES (PACKAGE BODY, HR)\r\n3=4600,300,0,0,plan.odt (File)\r\n4=200,1400,0,0,Consultas (SQL, Queries-3.txt)\r\n' \
  >"$work/data/Tasks/00000015/_contents.ini"
printf 'Revisar el paquete de facturas.\r\n- Probar el cierre de mes\r\n' >"$work/data/Tasks/00000015/Notes.txt"
shot task "" 15

# The Connect window and the SQL window are drawn by their tests.
tests=${KELVORA_BUILD_DIR:-$here/build}/tests
if [ -x "$tests/connect_tests" ]; then
  KELVORA_SHOTS_DIR=$out KELVORA_NO_KEYCHAIN=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$tests/connect_tests" --gtest_filter=ConnectFormTest.CompactAndAdvancedForms >/dev/null
fi
if [ -x "$tests/sqlwindow_tests" ]; then
  KELVORA_SCREENSHOT_DIR=$out KELVORA_NO_KEYCHAIN=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$tests/sqlwindow_tests" --gtest_filter=SqlWindowTest.Screenshots >/dev/null
fi

#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb into docs/screenshots/ (after scripts/build.sh):
# start.png (the task selector over a few sample tasks), options.png (the options window) and
# task.png (a task opened from the command line), then sql-window.png, sql-script.png,
# sql-fetching.png (a big query's rows arriving), source-window.png (a view compiled), the
# Connect window's two forms, package-dark.png / package-light.png (a package from the model
# file, coloured in each scheme), all-objects.png and table-window.png, with the program driven by
# keys and clicks; printed-grid.png is the first page of a result grid printed to a PDF file;
# sessions-tree.png (the sessions-and-locks window) is drawn by its window test.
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

# The SQL window and the Connect window, used as a user would: keys and clicks through xdotool
# on the real program, pictures of the screen through ImageMagick.
mkdir -p "$work/data/Tasks/00000016" "$work/config"
# The task's stored connection: the demo database as user demo (the password in the older
# stored form, so the run needs no keyring).
printf '[Task]\r\nName=Pedidos\r\n[State]\r\nConnection=SQLITE;SQLITE:DRIVER=SQLite3 ODBC Driver,Database=%s;demo;B605060000104060F0000A060D0000000\r\n[Content]\r\n1=200,300,0,0,VEN_PEDI_V1 (VIEW, main)\r\n' \
  "$work/data/demo.db3" >"$work/data/Tasks/00000016/_contents.ini"
# Fast-connect buttons in a second group, so the advanced form shows every part.
{
  printf '[Connection]\r\nStart Group=1\r\nFastConnGroup1=http://srv.example\r\n'
  i=5
  for page in ventas caja stock rrhh pagos; do
    printf 'FastConn%d=http://srv.example/%s.php\r\n' "$i" "$page"
    i=$((i + 1))
  done
  printf 'Sincro6=1\r\n'
} >"$work/config/UserSettings.ini"

# Starts the program on a task and sizes its frame (smaller than the screen) for the pictures;
# the caller stops task_pid when it is done.
start_task() {  # task id, the pattern of the frame's title
  KELVORA_DATA=$work/data KELVORA_CONFIG=$work/config KELVORA_NO_KEYCHAIN=1 "$program" "$1" &
  task_pid=$!
  sleep 3
  xdotool search --sync --name "$2" windowsize 1100 720
  sleep 1
}

drive() {
  start_task 16 '^Pedidos'
  trap 'kill $task_pid 2>/dev/null && wait $task_pid || true' RETURN
  xdotool mousemove 140 38 click 1  # Queries: a new SQL window
  sleep 1.5
  line() { xdotool type --delay 5 -- "$1"; xdotool key Return; }
  line '-- Pedidos con su cliente y total'
  line 'select * from VEN_PEDI_V1'
  line 'order by FECHA'
  line '--*--'
  line 'select ID_VENCLIE01, NOMBRE, EMAIL from VEN_CLIE_01'
  xdotool key ctrl+Home Down F9
  sleep 1.5
  import -window root -crop 1100x720+0+0 +repage "$out/sql-window.png"

  # A script from the top: one run line per statement.
  xdotool key ctrl+a Delete
  line 'update INV_PROD_01 set STOCK = STOCK - 1 where ID_INVPROD01 = 2'
  line '--*--'
  line "insert into GEN_PAIS_01 values (5, 'Perú', 'PE')"
  line '--*--'
  line 'select * from GEN_PAIS_01 order by NOMBRE'
  xdotool key ctrl+Home ctrl+F12
  sleep 1.5
  import -window root -crop 1100x720+0+0 +repage "$out/sql-script.png"

  # A query of millions of rows: the picture is taken while its rows still arrive, then Esc
  # stops the fetch.
  xdotool key ctrl+a Delete
  line 'with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000000)'
  line "select i as PEDIDO, 'Cliente ' || (i % 997) as CLIENTE, i * 1.5 as IMPORTE from n"
  xdotool key ctrl+Home F9
  sleep 1.2
  import -window root -crop 1100x720+0+0 +repage "$out/sql-fetching.png"
  xdotool key Escape
  sleep 1

  # The view of the task's notes in a source window, compiled with a mistake typed at its end.
  xdotool mousemove 44 73 click 1  # the Task Notes tab
  sleep 1
  xdotool mousemove 615 160 click --repeat 2 --delay 80 1
  sleep 1.5
  xdotool mousemove 500 300 click 1
  xdotool key ctrl+End
  xdotool type --delay 5 -- ' where ESTADO = 1'
  xdotool key F9
  sleep 1.5
  import -window root -crop 1100x720+0+0 +repage "$out/source-window.png"

  xdotool key F4  # the Connect window
  local connect
  connect=$(xdotool search --sync --name '^Connect$' | head -1)
  sleep 1
  import -window "$connect" "$out/connect-compact.png"
  xdotool key alt+a  # Advanced...
  sleep 1
  import -window "$connect" "$out/connect-advanced.png"
}
{
  printf 'set -euo pipefail\nwork=%q program=%q out=%q\n' "$work" "$program" "$out"
  declare -f start_task drive
  echo drive
} >"$work/drive.sh"
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/drive.sh"

# A new package from the model file (the New drop-down), coloured, in the dark scheme and then,
# with "Use Windows Colors" ticked, in the light one.
package() {  # picture name
  start_task 17 '^Facturas'
  trap 'kill $task_pid 2>/dev/null && wait $task_pid || true' RETURN
  xdotool mousemove 398 45 click 1  # the New drop-down
  sleep 0.5
  xdotool mousemove 384 64 click 1  # Package
  sleep 1.5
  xdotool mousemove 500 400 click 1 key ctrl+Home
  sleep 0.5
  import -window root -crop 1100x720+0+0 +repage "$out/$1.png"
}
# The all-objects window of the demo database: Ctrl+O in the task notes, "ven" in the name
# filter, Enter; then a table of the list in the table window.
objects() {
  start_task 17 '^Facturas'
  trap 'kill $task_pid 2>/dev/null && wait $task_pid || true' RETURN
  xdotool mousemove 44 73 click 1  # the Task Notes tab
  sleep 0.5
  xdotool mousemove 300 300 click 1 key ctrl+o
  sleep 1.5
  xdotool type --delay 20 ven
  xdotool key Return
  sleep 1.5
  import -window root -crop 1100x720+0+0 +repage "$out/all-objects.png"
  # A table of the list in the table window, with its keys (Ctrl+K).
  xdotool mousemove 110 331 click --repeat 2 --delay 80 1
  sleep 1.5
  xdotool mousemove 300 200 click 1 key ctrl+k
  sleep 1
  import -window root -crop 1100x720+0+0 +repage "$out/table-window.png"
}
mkdir -p "$work/data/Tasks/00000017"
printf '[Task]\r\nName=Facturas\r\n[State]\r\nConnection=SQLITE;SQLITE:DRIVER=SQLite3 ODBC Driver,Database=%s;demo;B605060000104060F0000A060D0000000\r\n' \
  "$work/data/demo.db3" >"$work/data/Tasks/00000017/_contents.ini"
{
  printf 'set -euo pipefail\nwork=%q program=%q out=%q\n' "$work" "$program" "$out"
  declare -f start_task package
  echo 'package package-dark'
  # The light scheme; the first run's window is not brought back.
  printf 'printf %q >"$work/data/Options.ini"\n' '[Options]\r\nUse Windows Colors=-1\r\n'
  printf 'printf %q >"$work/data/Tasks/00000017/_contents.ini"\n' \
    "[Task]\r\nName=Facturas\r\n[State]\r\nConnection=SQLITE;SQLITE:DRIVER=SQLite3 ODBC Driver,Database=$work/data/demo.db3;demo;B605060000104060F0000A060D0000000\r\n"
  echo 'package package-light'
  printf 'printf %q >"$work/data/Tasks/00000017/_contents.ini"\n' \
    "[Task]\r\nName=Facturas\r\n[State]\r\nConnection=SQLITE;SQLITE:DRIVER=SQLite3 ODBC Driver,Database=$work/data/demo.db3;demo;B605060000104060F0000A060D0000000\r\n"
  declare -f objects
  echo objects
} >"$work/package.sh"
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/package.sh"

# A result grid printed through its grid printer's "Save as PDF...": the first page of the PDF
# as a picture.
printed() {
  start_task 18 '^Lineas'
  trap 'kill $task_pid 2>/dev/null && wait $task_pid || true' RETURN
  xdotool mousemove 140 38 click 1  # Queries: a new SQL window
  sleep 1.5
  xdotool type --delay 3 -- "select l.RELA_VENPEDI01, p.FECHA, c.NOMBRE as CLIENTE, i.DESCRIPCION, l.CANTIDAD, l.PRECIO, l.CANTIDAD * l.PRECIO as IMPORTE from VEN_PEDI_02 l join VEN_PEDI_01 p on p.ID_VENPEDI01 = l.RELA_VENPEDI01 join VEN_CLIE_01 c on c.ID_VENCLIE01 = p.RELA_VENCLIE01 join INV_PROD_01 i on i.ID_INVPROD01 = l.RELA_INVPROD01 order by 1, 4"
  xdotool key F9
  sleep 1.5
  xdotool mousemove 1065 100 click 1  # the grid printer, at the window's right edge
  sleep 0.6
  xdotool mousemove 1090 143 click 1  # Save as PDF...
  sleep 1.2
  xdotool key ctrl+a
  xdotool type --delay 5 "$work/orders.pdf"
  xdotool key Return
  sleep 2
  pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/orders.pdf" "$out/printed-grid"
}
mkdir -p "$work/data/Tasks/00000018"
printf '[Task]\r\nName=Lineas de pedido\r\n[State]\r\nConnection=SQLITE;SQLITE:DRIVER=SQLite3 ODBC Driver,Database=%s;demo;B605060000104060F0000A060D0000000\r\n' \
  "$work/data/demo.db3" >"$work/data/Tasks/00000018/_contents.ini"
{
  printf 'set -euo pipefail\nwork=%q program=%q out=%q\n' "$work" "$program" "$out"
  declare -f start_task printed
  echo printed
} >"$work/printed.sh"
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/printed.sh"

# Windows that need an Oracle server: drawn by their window tests against the scripted server
# (built with -DKELVORA_TESTS=ON).
tests=${KELVORA_BUILD_DIR:-$here/build}/tests
if [ -x "$tests/browser_tests" ]; then
  KELVORA_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=offscreen \
    "$tests/browser_tests" --gtest_filter='LocksWindowTest.ToolsEntrySendsTheSessionsQueryAndShowsWhoBlocksWhom' >/dev/null
else
  echo "screenshots: $tests/browser_tests not built; sessions-tree.png not taken" >&2
fi

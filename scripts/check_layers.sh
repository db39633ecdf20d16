#!/usr/bin/env bash
# Checks that every #include points down the folder layers (or within its own folder):
#   foundation <- db <- connect, grid, dictionary <- editor, printing <- tasks <- sqlwindow, sourcewindow, browser <- app, tools
# Folders on one layer do not include each other either: features meet through the application
# context. Prints each offending include and exits 1 when there is one.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

declare -A layer=(
  [foundation]=0 [db]=1 [connect]=2 [grid]=2 [dictionary]=2 [editor]=3 [printing]=3 [tasks]=4
  [sqlwindow]=5 [sourcewindow]=5 [browser]=5 [app]=6 [tools]=6
)

bad=0
for folder in "${!layer[@]}"; do
  [ -d "$root/$folder" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$hit")
    [ "$target" = "$folder" ] && continue
    if [ -z "${layer[$target]+set}" ]; then
      echo "unknown folder: $hit"; bad=1; continue
    fi
    if [ "${layer[$target]}" -ge "${layer[$folder]}" ]; then
      echo "include against the layers: ${file#$root/}: $target/ from $folder/"; bad=1
    fi
  done < <(grep -HnE '^#include "[a-z_]+/' "$root/$folder"/*.cpp "$root/$folder"/*.h 2>/dev/null || true)
done
if [ $bad -ne 0 ]; then exit 1; fi
echo "layers: every include points down"

#!/usr/bin/env bash
# Takes the README's pictures: the main window on a virtual display (docs/mainwindow.png) and the
# output display's chart of the example site (docs/chart.png).
# Run after a build (bash scripts/setup.sh test, or a build into build/).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$root/build/apps/modelshell"
out="$root/docs/mainwindow.png"

bash "$root/scripts/install-packages.sh" xvfb xauth imagemagick

xvfb-run --auto-servernum --server-args="-screen 0 640x400x24" bash -c '
  "$1" &
  pid=$!
  sleep 3
  import -window root -trim +repage "$2"
  kill "$pid"
' _ "$program" "$out"
echo "wrote $out"
"$root/build/examples/chartshot" "$root/examples/site.par" "$root/build/examples/site.drr" "$root/docs/chart.png"
echo "wrote $root/docs/chart.png"

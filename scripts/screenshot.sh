#!/usr/bin/env bash
# Takes a screenshot of the main window on a virtual display: docs/mainwindow.png.
# Run after a build (bash scripts/setup.sh test, or a build into build/).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$root/build/apps/modelshell"
out="${1:-$root/docs/mainwindow.png}"

packages=(xvfb xauth imagemagick)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

xvfb-run --auto-servernum --server-args="-screen 0 640x400x24" bash -c '
  "$1" &
  pid=$!
  sleep 3
  import -window root -trim +repage "$2"
  kill "$pid"
' _ "$program" "$out"
echo "wrote $out"

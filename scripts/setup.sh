#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), builds, then either starts
# the desktop program (`run`) or runs every test (`test`).
set -euo pipefail

mode="${1:-}"
if [[ "$mode" != "run" && "$mode" != "test" ]]; then
  echo "usage: $0 run|test" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

packages=(g++ cmake ninja-build qt6-base-dev libqcustomplot-dev libgtest-dev libbenchmark-dev libcli11-dev)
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

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMODELSHELL_WERROR=ON
cmake --build "$build"

if [[ "$mode" == "run" ]]; then
  exec "$build/apps/modelshell"
fi
cd "$build"
ctest --output-on-failure

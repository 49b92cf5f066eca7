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

bash "$root/scripts/install-packages.sh" g++ cmake ninja-build qt6-base-dev libqcustomplot-dev libgtest-dev libbenchmark-dev libcli11-dev

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMODELSHELL_WERROR=ON
cmake --build "$build"

if [[ "$mode" == "run" ]]; then
  exec "$build/apps/modelshell"
fi
cd "$build"
ctest --output-on-failure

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

bash "$root/scripts/install-packages.sh" g++ clang cmake ninja-build qt6-base-dev libqcustomplot-dev libgtest-dev libbenchmark-dev libcli11-dev libboost-dev libmpfr-dev \
  qt6-svg-dev libnlopt-cxx-dev pybind11-dev python3-pybind11 python3-numpy python3-pandas python3-dask python3-distributed python3-pytest

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMODELSHELL_WERROR=ON
cmake --build "$build"

if [[ "$mode" == "run" ]]; then
  exec "$build/apps/modelshell"
fi

# Lanes: every test of the full Release build; the engine alone without Qt, so that it stays free of
# the windows, and with clang, so that it stays right and free of warnings under a second compiler;
# the engine's tests in Debug under the sanitizers, where the tables' bounds checks are live.
lane() {
  local name="$1" dir="$2"
  shift 2
  echo "== $name"
  cmake -S "$root" -B "$dir" -G Ninja -DMODELSHELL_WERROR=ON "$@"
  cmake --build "$dir"
  (cd "$dir" && ctest --output-on-failure -j2)
}

echo "== full build"
(cd "$build" && ctest --output-on-failure)
lane "engine without windows, clang" "$root/build-engine-clang" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DMODELSHELL_BUILD_UI=OFF -DMODELSHELL_BUILD_BENCH=OFF
lane "engine under sanitizers" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DMODELSHELL_BUILD_UI=OFF -DMODELSHELL_BUILD_BENCH=OFF -DMODELSHELL_SANITIZE=ON

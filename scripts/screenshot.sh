#!/usr/bin/env bash
# Takes the README's pictures in docs/: the main window after a run of the example site, the output
# display's chart and table of that run, the chart with the site's observations, the parameter editor, the
# chart comparing that run, kept as a reference, with a run with slower drainage, and the study window's
# Morris screening and uncertainty band. The program draws them itself
# without a screen, so they look the same on every machine with the same fonts.
# Run after a build (bash scripts/setup.sh test, or a build into build/).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build/examples/chartshot examples/site.par build/examples/site.drr build/examples/site-obs.csv docs
echo "wrote docs/mainwindow.png docs/chart.png docs/observations.png docs/table.png docs/parameters.png docs/compare.png"
echo "wrote docs/morris.png docs/band.png"

#!/bin/bash
# The same bits whichever variants of its maths routines the C library picks for the processor:
# the example site's ten-year output, a Sobol' study (results and indices) and, when the Python
# module is built, the arrays of a run are byte-identical with the FMA/AVX variants on and off.
# Usage: samebits.sh MODELRUN MODELSWEEP PARFILE DRIVERFILE [PYTHON MODULEPATH]
set -euo pipefail
modelrun=$1 modelsweep=$2 par=$3 drr=$4 python=${5:-} pythonpath=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A digest of the C library's own exp, sin and log, through Python's math module.
library_digest() {
  python3 -c "
import hashlib, math
values = [(math.exp(i / 4999.0 - 10), math.sin(i / 7001.0), math.log(0.5 + i / 66666.0)) for i in range(100000)]
print(hashlib.sha256(repr(values).encode()).hexdigest())"
}

everything() {
  local out=$work/$1
  mkdir "$out"
  "$modelrun" "$par" "$drr" "$out/site.out" --stop 3650 > /dev/null
  "$modelsweep" sample --method sobol --param kW=0.2:0.8 --param WF=250:350 --param Tcrit=0:2 --n 16 \
    -o "$out/design.csv" > /dev/null
  "$modelsweep" run "$par" "$drr" "$out/design.csv" --stop 3650 --metric ET:sum --metric SW:mean \
    -o "$out/timed.csv" > /dev/null 2>&1
  "$modelsweep" analyze "$out/design.csv" "$out/timed.csv" -o "$out/indices.csv" > /dev/null 2>&1
  cut -d, -f1-3,5- "$out/timed.csv" > "$out/results.csv"  # all but the seconds each run took
  rm "$out/timed.csv"
  if [[ -n "$pythonpath" ]]; then
    PYTHONPATH=$pythonpath "$python" -c "
import sys, modelshell
output = modelshell.Site(sys.argv[1], sys.argv[2]).run(stop=3650)
sys.stdout.buffer.write(output.values.tobytes())" "$par" "$drr" > "$out/python.bin"
  fi
}

without=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX
if [[ "$(library_digest)" == "$(GLIBC_TUNABLES=$without library_digest)" ]]; then
  echo "The C library gives the same exp, sin and log with and without $without here: nothing to compare."
  exit 0
fi
everything default
GLIBC_TUNABLES=$without everything without
diff -r "$work/default" "$work/without"
echo "Byte-identical with the processor's FMA/AVX variants on and off: $(cd "$work/default" && echo *)"

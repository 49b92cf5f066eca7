"""Runs per second of one design through Dask on two local worker processes, next to modelsweep run
--jobs 2 on the same machine.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask_bench.py --build build

The cluster is started before the clock starts, as it is once for many studies; the workers' first
reading of the site's files is timed. Both are measured in turn, --repeat times, and the best of each
is shown: on a busy machine the best is the one least disturbed.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

from dask.distributed import Client, LocalCluster

import modelshell as ms


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build tree (default: build)")
    parser.add_argument("--rows", type=int, default=1000, help="design rows (default: 1000)")
    parser.add_argument("--stop", default="3650", help="days a run simulates (default: 3650)")
    parser.add_argument("--chunk", type=int, default=50, help="rows per Dask task (default: 50)")
    parser.add_argument("--repeat", type=int, default=3, help="measurements of each (default: 3)")
    options = parser.parse_args()

    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    modelsweep = os.path.join(options.build, "apps", "modelsweep")
    param_file = os.path.join(source, "examples", "site.par")
    driver_file = os.path.join(options.build, "examples", "site.drr")
    metrics = ["SW:mean", "ET:sum", "SP:max"]

    with tempfile.TemporaryDirectory() as folder:
        design = os.path.join(folder, "design.csv")
        subprocess.run([modelsweep, "sample", "--method", "lhs", "--n", str(options.rows), "--param", "mQ=2:4",
                        "--param", "ar=1:2", "--param", "kW=0.2:0.8", "--param", "WF=250:350", "-o", design],
                       check=True, stdout=subprocess.DEVNULL)

        sweep_rate = dask_rate = 0
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            for _ in range(options.repeat):
                start = time.perf_counter()
                subprocess.run([modelsweep, "run", param_file, driver_file, design, "--stop", options.stop, "--jobs",
                                "2", "--quiet", "-o", os.path.join(folder, "modelsweep.csv"),
                                *[f"--metric={metric}" for metric in metrics]], check=True)
                sweep_rate = max(sweep_rate, options.rows / (time.perf_counter() - start))

                ms._studies.clear()
                client.run(ms._studies.clear)
                start = time.perf_counter()
                results = ms.run_design(design, param_file, driver_file, stop=float(options.stop), metrics=metrics,
                                        client=client, chunk=options.chunk)
                dask_rate = max(dask_rate, options.rows / (time.perf_counter() - start))
                if (results["status"] != "ok").any():
                    sys.exit("some runs failed")

    print(f"modelsweep run --jobs 2:  {sweep_rate:8.1f} runs/s")
    print(f"Dask, 2 local workers:    {dask_rate:8.1f} runs/s  ({100 * dask_rate / sweep_rate:.0f}%)")


if __name__ == "__main__":
    main()

"""A design's rows run from Python, here or on a Dask cluster, give modelsweep run's results."""

import _thread
import concurrent.futures
import csv
import math
import os
import re
import signal
import threading
import time

import numpy
import pytest
from dask.distributed import Client, LocalCluster

import modelshell as ms

METRICS = ["SW:mean", "ET:sum@0:365", "SP:max"]
SETTINGS = ["--stop", "730"]
SECONDS = 3  # the results file's column that a rerun never repeats


def results_cells(path):
    """Every cell of a results file but the seconds a run took."""
    with open(path, newline="") as file:
        return [row[:SECONDS] + row[SECONDS + 1:] for row in csv.reader(file)]


@pytest.fixture(scope="module")
def design(example, modelsweep, tmp_path_factory):
    """200 rows of a Latin hypercube over four parameters and modelsweep's results of them."""
    folder = tmp_path_factory.mktemp("design")
    modelsweep("sample", "--method", "lhs", "--n", 200, "--seed", 7, "--param", "mQ=2:4", "--param", "ar=1:2",
               "--param", "kW=0.2:0.8", "--param", "WF=250:350", "-o", folder / "design.csv")
    modelsweep("run", example["par"], example["drr"], folder / "design.csv", "-o", folder / "modelsweep.csv",
               "--jobs", 1, "--quiet", "--observed", example["obs"], *SETTINGS, *[f"--metric={m}" for m in METRICS])
    return folder


def run_design(example, design, **options):
    return ms.run_design(design / "design.csv", example["par"], example["drr"], stop=730, metrics=METRICS,
                         observed=example["obs"], **options)


def start_cluster():
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
    return cluster, Client(cluster, timeout="120s")


def test_local_threads_give_modelsweeps_results(example, design, tmp_path):
    frame = run_design(example, design, jobs=2, output=tmp_path / "results.csv")
    assert results_cells(tmp_path / "results.csv") == results_cells(design / "modelsweep.csv")

    expected = results_cells(design / "modelsweep.csv")
    assert list(frame.columns) == ["run", "status", "message", "seconds", *expected[0][SECONDS:]]
    assert frame["run"].tolist() == list(range(1, 201))
    assert (frame["status"] == "ok").all()
    assert numpy.array_equal(frame["SW:mean"].to_numpy(), [float(row[3]) for row in expected[1:]])


def test_a_failed_run_is_a_row_with_its_status(example, tmp_path):
    (tmp_path / "design.csv").write_text("run,SW,kW\n1,250,0.3\n2,0,0.3\n3,260,0.2\n")
    frame = ms.run_design(tmp_path / "design.csv", example["par"], example["drr"], stop=100, metrics=["SW:mean"])
    assert frame["status"].tolist() == ["ok", "error", "ok"]
    assert frame["message"][1] == "Invalid floating point operation"
    assert math.isnan(frame["SW:mean"][1]) and not math.isnan(frame["SW:mean"][2])


@pytest.mark.parametrize("design_text, message", [
    ("run,nope\n1,2\n", "column 'nope' is no state or parameter symbol"),
    ("run,kW,par\n1,0.2,missing.par\n", "Cannot read parameter file missing.par: File not found"),
])
def test_an_unusable_design_raises_input_error(example, tmp_path, design_text, message):
    (tmp_path / "design.csv").write_text(design_text)
    with pytest.raises(ms.InputError, match=message):
        ms.run_design(tmp_path / "design.csv", example["par"], example["drr"], metrics=["SW:mean"])


@pytest.mark.parametrize("output, message", [
    (".", "Cannot write results file .: It is a folder, not a file."),
    ("nowhere/results.csv", "Cannot write results file nowhere/results.csv: There is no folder nowhere."),
])
def test_an_unwritable_results_file_raises_before_any_run(example, design, tmp_path, monkeypatch, output, message):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ms.InputError, match=re.escape(message)):
        ms.run_design(design / "design.csv", example["par"], example["drr"], output=output)


def test_a_results_file_that_is_an_input_is_refused_and_the_input_kept(example, design, tmp_path):
    par = tmp_path / "site.par"
    par.write_bytes(open(example["par"], "rb").read())
    before = par.read_bytes()
    with pytest.raises(ms.InputError, match=re.escape(f"output: Cannot write results file {par}: It is the parameter file.")):
        ms.run_design(design / "design.csv", par, example["drr"], output=par)
    assert par.read_bytes() == before


def test_ctrl_c_keeps_the_finished_rows_and_resume_runs_the_rest(example, design, tmp_path):
    output = tmp_path / "results.csv"
    timer = threading.Timer(0.4, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        ms.run_design(design / "design.csv", example["par"], example["drr"], stop=3650, metrics=METRICS, jobs=1,
                      output=output)
    timer.join()
    journal = tmp_path / "results.csv.journal"
    kept = journal.read_text().splitlines()
    assert 1 < len(kept) < 201
    with pytest.raises(ms.InputError, match="add --resume"):
        ms.run_design(design / "design.csv", example["par"], example["drr"], stop=3650, metrics=METRICS, output=output)
    frame = ms.run_design(design / "design.csv", example["par"], example["drr"], stop=3650, metrics=METRICS, jobs=2,
                          output=output, resume=True)
    assert not journal.exists()
    reference = ms.run_design(design / "design.csv", example["par"], example["drr"], stop=3650, metrics=METRICS,
                              jobs=2)
    assert frame.drop(columns="seconds").equals(reference.drop(columns="seconds"))
    # The rows kept before the interruption are the ones in the results, their seconds included.
    with open(output, newline="") as file:
        written = {row[0]: row for row in csv.reader(file)}
    for line in kept[1:]:
        row = next(csv.reader([line]))
        assert written[row[0]] == row


def test_two_dask_workers_give_modelsweeps_results_file(example, design, tmp_path):
    cluster, client = start_cluster()
    with cluster, client:
        frame = run_design(example, design, client=client, chunk=15, output=tmp_path / "results.csv")
        # Each worker read the site once and kept it for the study's later chunks.
        studies = client.run(lambda: len(ms._studies))
    assert results_cells(tmp_path / "results.csv") == results_cells(design / "modelsweep.csv")
    assert len(frame) == 200
    assert set(studies.values()) == {1}


def test_a_killed_workers_chunks_run_again(example, design, tmp_path):
    cluster, client = start_cluster()
    with cluster, client, concurrent.futures.ThreadPoolExecutor(1) as pool:
        pids = client.run(os.getpid)
        study = pool.submit(ms.run_design, design / "design.csv", example["par"], example["drr"], stop=3650,
                            metrics=METRICS, client=client, chunk=10, output=tmp_path / "results.csv")
        # A worker that holds a finished chunk dies before the study gathers it: the chunk is lost
        # with it and must run again.
        holder = None
        while holder is None and not study.done():
            holders = [address for addresses in client.who_has().values() for address in addresses]
            holder = holders[0] if holders else None
            time.sleep(0.01)
        assert holder is not None, "the study ended before any chunk was seen finished"
        os.kill(pids[holder], signal.SIGKILL)
        assert not study.done()
        frame = study.result(timeout=600)
    assert frame["run"].tolist() == list(range(1, 201))
    assert (frame["status"] == "ok").all()

    reference = ms.run_design(design / "design.csv", example["par"], example["drr"], stop=3650, metrics=METRICS,
                              jobs=2)
    assert frame.drop(columns="seconds").equals(reference.drop(columns="seconds"))

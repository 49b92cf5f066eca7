"""The same request through every way in (modelrun, modelsweep run, modelsweep calibrate, Site.run,
run_design) meets the same answer: an input error (exit 2, InputError) or a failed run (exit 1,
RunError, an error row), with the same message."""

import csv
import os
import subprocess

import pytest

import modelshell as ms

INPUT, RUN = 2, 1


@pytest.fixture(scope="module")
def bad50(example, tmp_path_factory):
    """The example's drivers with a number that does not read in the record for day 50."""
    path = tmp_path_factory.mktemp("drivers") / "bad50.drr"
    with open(example["drr"], newline="") as file:
        lines = file.read().split("\r\n")
    lines[2 + 50] = "50 x" + lines[2 + 50][4:]
    path.write_bytes("\r\n".join(lines).encode())
    return str(path)


# A request: the drivers (None: the example's), times, holds, overrides, a time limit; what it meets.
REQUESTS = [
    ("bad number before the start", "bad50", {"start": 100, "stop": 130}, [], {}, None,
     INPUT, "{drr}: Invalid numeric input"),
    ("bad number during the run", "bad50", {"stop": 100}, [], {}, None, RUN, "{drr}: Invalid numeric input"),
    ("stop before start", None, {"start": 20, "stop": 10}, [], {}, None,
     INPUT, "--stop: the stop time 10 is before the start time 20."),
    ("unknown hold", None, {"stop": 10}, ["kW"], {}, None, INPUT, "Unknown state variable symbol 'kW'."),
    ("time limit beyond the clock", None, {"stop": 10}, [], {}, 1e10, INPUT,
     "--time-limit: seconds, a number greater than 0 and at most"),
    ("time limit not above 0", None, {"stop": 10}, [], {}, 0, INPUT,
     "--time-limit: seconds, a number greater than 0 and at most"),
    ("a value that fails the run", None, {"stop": 30}, [], {"A3": 0}, None, RUN, "Floating point division by zero"),
]


def options(times, hold, limit):
    args = []
    for name, value in times.items():
        args += [f"--{name}", value]
    for symbol in hold:
        args += ["--hold", symbol]
    if limit is not None:
        args += ["--time-limit", limit]
    return args


def program(variable, *args):
    done = subprocess.run([os.environ[variable], *map(str, args)], capture_output=True, text=True, timeout=600)
    return done.returncode, done.stderr.strip().splitlines()[-1] if done.stderr.strip() else ""


def python_answer(action):
    try:
        action()
    except ms.InputError as error:
        return INPUT, str(error)
    except ms.RunError as error:
        return RUN, str(error)
    return 0, ""


def python_option(message):
    """The Python spelling of an option the message names."""
    return message.replace("--time-limit", "time_limit")


@pytest.mark.parametrize("name, drivers, times, hold, sets, limit, kind, message", REQUESTS, ids=[r[0] for r in REQUESTS])
def test_every_way_in_meets_the_same_answer(example, bad50, tmp_path, name, drivers, times, hold, sets, limit, kind,
                                            message):
    drr = bad50 if drivers == "bad50" else example["drr"]
    expected = message.format(drr=drr)
    design = tmp_path / "design.csv"
    design.write_text("run," + ",".join(sets) + "\n1," + ",".join(str(v) for v in sets.values()) + "\n"
                      if sets else "run,kW\n1,0.4\n")
    observed = tmp_path / "obs.csv"
    observed.write_text("Time,SW\n" + "".join(f"{t},250\n" for t in range(0, 200)))
    common = options(times, hold, limit)
    set_args = [a for symbol, value in sets.items() for a in ("--set", f"{symbol}={value}")]

    answers = {}
    if limit is None:
        answers["modelrun"] = program("MODELRUN", example["par"], drr, tmp_path / "run.out", *common, *set_args)
    code, text = program("MODELSWEEP", "run", example["par"], drr, design, "-o", tmp_path / "results.csv", "--quiet",
                         "--metric", "SW:mean", *common)
    if code == 0:
        with open(tmp_path / "results.csv", newline="") as file:
            row = next(csv.DictReader(file))
        code, text = (RUN, row["message"]) if row["status"] == "error" else (0, "")
    answers["modelsweep run"] = code, text
    if not sets:
        answers["modelsweep calibrate"] = program(
            "MODELSWEEP", "calibrate", example["par"], drr, "--observed", observed, "--param", "kW=0.3:0.5",
            "--objective", "RMSE:SW", "--budget", 1, "--jobs", 1, "-o", tmp_path / "best.par", "--trace",
            tmp_path / "trace.csv", "--quiet", *common)
        if answers["modelsweep calibrate"][0] == 0:
            with open(tmp_path / "trace.csv", newline="") as file:
                row = next(csv.DictReader(file))
            answers["modelsweep calibrate"] = (RUN, row["message"]) if row["status"] == "error" else (0, "")
        elif answers["modelsweep calibrate"][0] == RUN:
            # No run had an objective: the trace holds the run's own message.
            with open(tmp_path / "trace.csv", newline="") as file:
                answers["modelsweep calibrate"] = RUN, next(csv.DictReader(file))["message"]

    python_expected = python_option(expected)
    site = None
    try:
        site = ms.Site(example["par"], drr)
    except ms.InputError as error:
        answers["Site"] = INPUT, str(error)
    if site is not None:
        answers["Site.run"] = python_answer(lambda: site.run(**times, hold=hold, set=sets, time_limit=limit))

    def design_run():
        frame = ms.run_design(design, example["par"], drr, metrics=["SW:mean"], hold=hold, time_limit=limit, jobs=1,
                              **times)
        if frame["status"][0] == "error":
            raise ms.RunError(frame["message"][0])
    answers["run_design"] = python_answer(design_run)

    for door, (code, text) in answers.items():
        want = python_expected if door in ("Site", "Site.run", "run_design") else expected
        assert code == kind, f"{door}: {text}"
        assert want in text, f"{door}: {text}"

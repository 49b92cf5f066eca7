"""A site read once and run from Python gives modelrun's records and modelsweep's metrics."""

import _thread
import csv
import math
import threading
import time

import numpy
import pytest

import modelshell as ms

FIELD_WIDTH = 21  # an output file's title cell
PRINTED_PRECISION = 5e-13  # half a unit in the 13th significant digit the output file prints


@pytest.fixture(scope="module")
def site(example):
    return ms.Site(example["par"], example["drr"])


def output_file(name):
    with open(name) as file:
        title = file.readline().rstrip("\r\n")
        file.readline()
        values = numpy.array([[float(cell) for cell in line.split()] for line in file if line.strip()])
    names = [title[i:i + FIELD_WIDTH].strip() for i in range(0, len(title), FIELD_WIDTH)]
    return names, values


@pytest.mark.parametrize("settings, options", [
    ({"stop": 400}, []),
    ({"stop": 400, "set": {"kW": 0.02, "SW": 240}, "hold": ["GW", "SP"]},
     ["--set", "kW=0.02", "--set", "SW=240", "--hold", "GW", "--hold", "SP"]),
    ({"start": 10, "stop": 300, "step": 0.5, "output_step": 2},
     ["--start", "10", "--step", "0.5", "--output-step", "2"]),
    ({"stop": 400, "set": {"Tx+": 2, "Tn+": 2, "Ppt*": 1.1}},
     ["--set", "Tx+=2", "--set", "Tn+=2", "--set", "Ppt*=1.1"]),
])
def test_arrays_are_modelruns_records(site, example, modelrun, tmp_path, settings, options):
    out = site.run(**settings)
    modelrun(example["par"], example["drr"], tmp_path / "run.out", "--stop", settings["stop"], *options)
    names, values = output_file(tmp_path / "run.out")
    assert out.columns == names
    assert out.values.shape == values.shape
    assert numpy.all(numpy.abs(out.values - values) <= PRINTED_PRECISION * numpy.abs(values))


def test_a_site_runs_again_unchanged_by_earlier_runs(site):
    first = site.run(stop=200)
    site.run(stop=200, set={"kW": 0.3}, hold=["SW"])
    assert numpy.array_equal(site.run(stop=200).values, first.values)


def test_columns_by_symbol_or_name_and_as_a_data_frame(site):
    out = site.run(stop=50)
    assert out.symbols[:2] == ["Time", out.symbols[1]]
    assert numpy.array_equal(out["SW"], out["Soil Water"])
    assert numpy.array_equal(out["Time"], numpy.arange(51.0))
    with pytest.raises(KeyError) as raised:
        out["Soil water"]
    assert raised.value.args == ("Soil water",)
    frame = out.to_pandas()
    assert list(frame.columns) == out.columns
    assert numpy.array_equal(frame["Soil Water"].to_numpy(), out["SW"])


def test_metrics_are_modelsweeps_to_the_last_bit(site, example, modelsweep, tmp_path):
    metrics = ["SW:mean", "ET:sum@0:365", "SP:sd", "SW:max@900:1000"]
    (tmp_path / "design.csv").write_text("run,kW,SW\n1,0.3,240\n")
    modelsweep("run", example["par"], example["drr"], tmp_path / "design.csv", "-o", tmp_path / "results.csv",
               "--stop", 730, "--observed", example["obs"], "--quiet", *[f"--metric={m}" for m in metrics])
    with open(tmp_path / "results.csv") as file:
        expected = next(csv.DictReader(file))

    values = site.run(stop=730, set={"kW": 0.3, "SW": 240}, metrics=metrics, observed=example["obs"])
    assert list(values) == list(expected)[4:]
    assert "NSE:SW" in values and math.isnan(values["SW:max@900:1000"])
    for name, value in values.items():
        if math.isnan(value):
            assert expected[name] in ("", "nan"), name
        else:
            assert value == float(expected[name]), name


def test_the_catalogue():
    catalogue = ms.symbols()
    assert {entry.kind for entry in catalogue} == {"state", "parameter", "driver", "process"}
    assert len({entry.symbol for entry in catalogue}) == len(catalogue)
    by_symbol = {entry.symbol: entry for entry in catalogue}
    assert by_symbol["SW"] == ms.Symbol("SW", "Soil Water", "mm", "state")
    assert by_symbol["kW"].kind == "parameter"
    assert by_symbol["ET"].kind == "process"


@pytest.mark.parametrize("symbol, value, code, error, message", [
    ("A3", 0, 1, ms.RunError, "Floating point division by zero"),
    ("Ppt*", -1, 2, ms.InputError, "--set Ppt*: -1 is below 0; Ppt is never below 0, so its factor may not be either."),
    ("Tn+", 10, 2, ms.InputError, "The driver changes put Tn (3.2) above Tx (-1) in the record at time 0."),
    ("Tn+", 5, 1, ms.RunError, "The driver changes put Tn (-4.6) above Tx (-4.8) in the record at time 11."),
], ids=["failed run", "refused factor", "driver change refused at the start", "driver change failing the run"])
def test_a_refused_or_failed_run_raises_the_message_modelrun_gives(site, example, modelrun, tmp_path, symbol, value,
                                                                   code, error, message):
    failed = modelrun(example["par"], example["drr"], tmp_path / "run.out", "--stop", 30, "--set", f"{symbol}={value}",
                      expect=code)
    # Before the message modelrun may name the driver changes it applies, on a line of its own.
    assert failed.stderr.strip().splitlines()[-1] == message
    with pytest.raises(error) as raised:
        site.run(stop=30, set={symbol: value})
    assert str(raised.value) == message


def monthly_table(folder, changes):
    """A --driver-changes table giving every month the same changes."""
    path = folder / "changes.csv"
    path.write_text("month," + ",".join(changes) + "\n"
                    + "".join(f"{month}," + ",".join(map(str, changes.values())) + "\n" for month in range(1, 13)))
    return path


# The same changes in every month, with set= on top, against set= alone. The factor on top is 2, so
# that multiplying twice rounds as multiplying once.
@pytest.mark.parametrize("by_month, on_top, alone", [
    ({"Tx+": 2}, {}, {"Tx+": 2}),
    ({"Tx+": 1}, {"Tx+": 1}, {"Tx+": 2}),
    ({"Ppt*": 1.25, "Ca": 550}, {"Ppt*": 2}, {"Ppt*": 2.5, "Ca": 550}),
    ({"Ca": 550}, {"Ca": 600}, {"Ca": 600}),
], ids=["table alone", "offsets add", "factors multiply", "set's constant replaces"])
def test_a_monthly_table_alike_in_every_month_is_a_single_change(site, tmp_path, by_month, on_top, alone):
    table = monthly_table(tmp_path, by_month)
    by_table = site.run(stop=400, driver_changes=table, set=on_top)
    assert numpy.array_equal(by_table.values, site.run(stop=400, set=alone).values)
    assert not numpy.array_equal(by_table.values, site.run(stop=400).values)


def test_a_run_past_its_time_limit_raises(site):
    with pytest.raises(ms.RunError, match=r"The run took longer than 1E-9 s\."):
        site.run(stop=3650, time_limit=1e-9)


def test_ctrl_c_ends_a_long_run_within_a_fraction_of_a_second(site):
    timer = threading.Timer(0.3, _thread.interrupt_main)
    started = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        site.run(stop=3650, step=0.001)
    timer.join()
    assert time.monotonic() - started < 0.3 + 0.5
    # The site runs on as before.
    assert len(site.run(stop=10)) == 11


def test_an_output_step_that_does_not_fit_is_corrected_with_a_warning(site):
    with pytest.warns(UserWarning):
        out = site.run(stop=20, step=1, output_step=0.5)
    assert len(out) == 21


def unreadable_drivers(tmp_path):
    (tmp_path / "bad.drr").write_text("no driver file\n")
    return tmp_path / "bad.drr"


@pytest.mark.parametrize("files, message", [
    (lambda example, tmp: ("missing.par", example["drr"]), "Cannot read parameter file missing.par: File not found"),
    (lambda example, tmp: (example["par"], tmp), "It is a folder, not a file."),
    (lambda example, tmp: (example["par"], unreadable_drivers(tmp)), "bad.drr"),
])
def test_unusable_files_raise_input_error(example, tmp_path, files, message):
    with pytest.raises(ms.InputError, match=message):
        ms.Site(*files(example, tmp_path))


@pytest.mark.parametrize("settings, message", [
    ({"step": 0}, "--step: the time step must be greater than 0."),
    ({"stop": math.nan}, "The start and stop times must lie between"),
    ({"stop": 10, "start": 20}, "--stop: the stop time 10 is before the start time 20."),
    ({"set": {"nope": 1}}, "Unknown state or parameter symbol 'nope'."),
    ({"set": {"ET": 1}}, "Unknown state or parameter symbol 'ET'."),
    ({"set": {"kW": math.nan}}, "--set kW: nan is not a finite number."),
    ({"set": {"kW": math.inf}}, "--set kW: inf is not a finite number."),
    ({"hold": ["kW"]}, "Unknown state variable symbol 'kW'."),
    ({"metrics": ["SW:median"]}, "SW:median"),
    ({"metrics": ["nope:mean"]}, "nope"),
    ({"observed": "missing.csv"}, "missing.csv"),
    ({"time_limit": -1}, "time_limit: seconds, a number greater than 0 and at most"),
    ({"time_limit": 0}, "time_limit: seconds, a number greater than 0 and at most"),
    ({"time_limit": 1e10}, "time_limit: seconds, a number greater than 0 and at most"),
    ({"time_limit": math.inf}, "time_limit: seconds, a number greater than 0 and at most"),
])
def test_bad_settings_raise_before_a_run(site, settings, message):
    with pytest.raises(ms.InputError) as raised:
        site.run(**settings)
    assert message in str(raised.value)


def test_mcmc_gives_the_draws_and_summary_of_modelsweep_mcmc(site, example, modelsweep, tmp_path):
    import pandas

    draws, summary = site.mcmc(observed=example["obs"], params=["kW=0.1:1:log", "mQ=2:6"], series=["SW"],
                               sigma={"SW": 3}, budget=60, seed=3, stop=120, jobs=1)
    modelsweep("mcmc", example["par"], example["drr"], "--observed", example["obs"], "--param", "kW=0.1:1:log",
               "--param", "mQ=2:6", "--series", "SW", "--sigma", "SW=3", "--budget", 60, "--seed", 3, "--stop", 120,
               "-o", tmp_path / "draws.csv", "--summary", tmp_path / "summary.csv", "--quiet")
    pandas.testing.assert_frame_equal(draws, pandas.read_csv(tmp_path / "draws.csv"))
    pandas.testing.assert_frame_equal(summary, pandas.read_csv(tmp_path / "summary.csv"))
    assert list(draws.columns) == ["chain", "generation", "kW", "mQ", "log_likelihood", "log_posterior", "burn_in"]
    assert list(summary["parameter"]) == ["kW", "mQ"]


@pytest.mark.parametrize("arguments, message", [
    ({"series": ["GW"]}, "--series GW: {obs} holds no observations of GW."),
    ({"series": ["SW"], "sigma": {"SP": 2}}, "--sigma SP: SP is not among the --series."),
    ({"series": ["SW"], "chains": 2}, "--chains: at least 3 chains."),
])
def test_mcmc_refuses_what_modelsweep_refuses(site, example, arguments, message):
    with pytest.raises(ms.InputError) as raised:
        site.mcmc(observed=example["obs"], params=["kW=0.1:1"], stop=100, **arguments)
    assert str(raised.value) == message.format(obs=example["obs"])

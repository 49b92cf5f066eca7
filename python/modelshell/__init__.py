"""The forest ecosystem model from Python.

A site's files are read once and run as often as needed; a design of many runs goes to a local
thread pool or, in chunks of rows, to a Dask cluster. Runs are those of modelrun and modelsweep run,
number for number.

    import modelshell as ms
    site = ms.Site("examples/site.par", "build/examples/site.drr")
    out = site.run(stop=3652, set={"kW": 0.02}, hold=["GW"])
    out["SW"]                 # a numpy array, by symbol or by name
    df = out.to_pandas()

    results = ms.run_design("design.csv", "site.par", "site.drr", stop=3652,
                            metrics=["SW:mean", "ET:sum@0:365"], client=client)
"""

import math
import os
import threading
from collections import namedtuple

from . import _engine
from ._engine import InputError, RunError

__all__ = ["InputError", "Output", "RunError", "Site", "Symbol", "run_design", "symbols"]

Symbol = namedtuple("Symbol", "symbol name units kind")
Symbol.__doc__ = "A symbol of the model; kind is state, parameter, driver or process."


def symbols():
    """The model's catalogue: states, parameters, drivers, then processes."""
    return [Symbol(*entry) for entry in _engine.symbols()]


def _names(value):
    """A list of names from one name or an iterable of them."""
    if value is None:
        return []
    if isinstance(value, str):
        return [value]
    return list(value)


def _path(value):
    return "" if value is None else os.fspath(value)


class Output:
    """A run's output records: `values` holds one row per record, one column per output column."""

    def __init__(self, names, column_symbols, values):
        self.columns = list(names)
        self.symbols = list(column_symbols)
        self.values = values
        self._index = {symbol: i for i, symbol in enumerate(self.symbols)}
        self._index.update({name: i for i, name in enumerate(self.columns)})

    def __getitem__(self, key):
        """A column's values by its name (as the output file's title line gives it) or its symbol."""
        try:
            return self.values[:, self._index[key]]
        except (KeyError, TypeError):
            raise KeyError(key) from None

    def __contains__(self, key):
        return key in self._index

    def __len__(self):
        return self.values.shape[0]

    def to_pandas(self):
        """A pandas DataFrame with the columns' names."""
        import pandas

        return pandas.DataFrame(self.values, columns=self.columns)


class Site:
    """A parameter file and a driver file, read once and then run any number of times."""

    def __init__(self, param_file, driver_file):
        self._site = _engine.Site(os.fspath(param_file), os.fspath(driver_file))

    @property
    def param_file(self):
        return self._site.param_file

    @property
    def driver_file(self):
        return self._site.driver_file

    def run(self, *, start=None, stop=None, step=None, output_step=None, set=None, hold=(), driver_changes=None,
            metrics=(), observed=None, time_limit=None):
        """Runs the model with the states and parameters of `set` ({symbol: value}) and the states
        of `hold` held constant; times left out keep the program's defaults. `set` also changes the
        weather as modelrun's --set does ({"Tx+": 2, "Ppt*": 1.1, "Ca": 550}), and `driver_changes`
        names a table of changes by month, as modelrun's --driver-changes.

        Returns the Output of every record or, when metrics or an observation file are given, only
        {metric: value}, a metric without a value being nan; "NSE:SW", "KGE:SW", ... for every
        observed output. Raises InputError for settings or files that cannot give a run (an unknown
        symbol among them), RunError when the run fails or takes longer than time_limit seconds, each
        with the message modelrun gives.
        """
        result = self._site.run(start, stop, step, output_step, dict(set or {}), _names(hold), _path(driver_changes),
                                _names(metrics), _path(observed), time_limit)
        if isinstance(result, dict):
            return {name: math.nan if value is None else value for name, value in result.items()}
        return Output(*result)


    def mcmc(self, *, observed, params, series, sigma=None, chains=3, budget=3000, burn_in=0.5, seed=1, jobs=0,
             start=None, stop=None, step=None, output_step=None, hold=(), driver_changes=None, time_limit=None):
        """Samples the posterior of the parameters given the observations, as modelsweep mcmc does:
        `params` as its --param texts ("kW=0.1:1:log"), `series` the observed outputs in the
        likelihood, `sigma` {symbol: known standard deviation} (the others' are integrated out).

        Returns (draws, summary) as pandas DataFrames with the columns of modelsweep mcmc's draws and
        summary files; the same seed gives the same draws whatever `jobs`. Raises InputError for
        settings that cannot give a posterior; Ctrl+C ends the sampling (KeyboardInterrupt).
        """
        import io

        import pandas

        draws, summary = self._site.mcmc(start, stop, step, output_step, _names(hold), _path(driver_changes),
                                         _path(observed), list(params), _names(series), dict(sigma or {}), chains,
                                         budget, burn_in, seed, jobs, time_limit)
        return pandas.read_csv(io.StringIO(draws)), pandas.read_csv(io.StringIO(summary))


_StudySettings = namedtuple("_StudySettings", "design param_file driver_file start stop step output_step hold "
                                              "driver_changes metrics observed time_limit")

# Each process keeps the studies it ran lately, so that a Dask worker reads a design and its site
# files once however many of its chunks it runs; a file changed on disk is read again.
_studies = {}
_studies_lock = threading.Lock()
_STUDIES_KEPT = 4


def _modified(path):
    try:
        return os.stat(path).st_mtime_ns
    except OSError:
        return None


def _study(settings):
    key = (settings, tuple(_modified(path) for path in (settings.design, settings.param_file, settings.driver_file,
                                                        settings.driver_changes, settings.observed) if path))
    with _studies_lock:
        study = _studies.get(key)
        if study is None:
            study = _engine.Study(*settings)
            while len(_studies) >= _STUDIES_KEPT:
                del _studies[next(iter(_studies))]
            _studies[key] = study
        return study


def _run_chunk(settings, indices):
    """A Dask task: the design's rows at these indices, one run after another."""
    return _study(settings).run_rows(indices, 1)


def _frame(metric_names, rows):
    import numpy
    import pandas

    columns = {
        "run": numpy.array([row[0] for row in rows], dtype=numpy.int64),
        "status": [row[1] for row in rows],
        "message": [row[2] for row in rows],
        "seconds": numpy.array([row[3] for row in rows], dtype=float),
    }
    for k, name in enumerate(metric_names):
        columns[name] = numpy.array([math.nan if row[4][k] is None else row[4][k] for row in rows], dtype=float)
    return pandas.DataFrame(columns)


def run_design(design, param_file, driver_file, *, metrics=(), observed=None, start=None, stop=None, step=None,
               output_step=None, hold=(), driver_changes=None, time_limit=None, client=None, chunk=200, jobs=0,
               output=None, resume=False):
    """Runs every row of a design file as modelsweep run does and returns its results as a pandas
    DataFrame: run, status, message, seconds, then one column per metric (nan: missing).

    With a dask.distributed Client the rows go to its workers in chunks of `chunk` rows; a chunk
    whose worker dies is run again elsewhere. Without one, the rows run on `jobs` threads here
    (0: every core). A failed run is a row with status error or timeout and its message. With
    `output`, the results file is also written, byte for byte as modelsweep run writes it, and each
    row is kept in its journal (output + ".journal") as it finishes: after Ctrl+C, a killed process
    or a lost cluster, `resume=True` runs only the rows still missing. OSError if writing fails.
    `driver_changes` names a table of changes to the weather by month under every row, as
    modelsweep run's --driver-changes.
    """
    settings = _StudySettings(os.fspath(design), os.fspath(param_file), os.fspath(driver_file), start, stop, step,
                              output_step, tuple(_names(hold)), _path(driver_changes), tuple(_names(metrics)),
                              _path(observed), time_limit)
    study = _study(settings)
    journal = None
    finished = {}
    if output is not None:
        study.guard_results_file(os.fspath(output))
        journal = _engine.ResultsJournal(os.fspath(output), study.metric_names, resume)
        finished = journal.finished()
    runs = study.run_numbers
    todo = [i for i, run in enumerate(runs) if run not in finished]
    if client is None:
        rows = study.run_rows(todo, jobs, journal)
    else:
        if chunk < 1:
            raise ValueError("chunk: at least 1 row.")
        from dask.distributed import as_completed

        futures = [client.submit(_run_chunk, settings, todo[first:first + chunk], pure=False)
                   for first in range(0, len(todo), chunk)]
        rows = []
        for future in as_completed(futures):
            part = future.result()
            if journal is not None:
                journal.append(part)
            rows.extend(part)
    by_run = dict(finished)
    by_run.update((row[0], row) for row in rows)
    ordered = [by_run[run] for run in runs if run in by_run]
    if journal is not None:
        journal.complete(ordered)
    return _frame(study.metric_names, ordered)

"""The example site's files and the command-line programs, as CTest passes them in."""

import os
import subprocess

import pytest


@pytest.fixture(scope="session")
def example():
    return {name: os.environ[variable] for name, variable in
            (("par", "EXAMPLE_PARAMS"), ("drr", "EXAMPLE_DRIVERS"), ("obs", "EXAMPLE_OBSERVATIONS"))}


def _program(variable):
    def run(*args, expect=0):
        done = subprocess.run([os.environ[variable], *map(str, args)], capture_output=True, text=True, timeout=600)
        assert done.returncode == expect, done.stderr
        return done
    return run


@pytest.fixture(scope="session")
def modelrun():
    return _program("MODELRUN")


@pytest.fixture(scope="session")
def modelsweep():
    return _program("MODELSWEEP")

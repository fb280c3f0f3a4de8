"""What the Python module's tests share: the headless tool to compare with,
the shipped scenes, and a scratch folder per test (pytest's tmp_path)."""

import os
import pathlib
import subprocess

import pytest

import tokworld  # noqa: F401  (fails here, plainly, when the module is not built)


@pytest.fixture(scope="session")
def headless():
    path = os.environ.get("TOKWORLD_HEADLESS")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("TOKWORLD_HEADLESS does not name the headless tool")
    return path


@pytest.fixture(scope="session")
def scenes():
    here = pathlib.Path(__file__).resolve()
    return pathlib.Path(os.environ.get("TOKWORLD_SCENES", here.parents[2] / "tools/headless/scenes"))


@pytest.fixture
def run_headless(headless, tmp_path):
    """Runs the headless tool with the arguments; returns (status, stderr, outputs)
    where outputs maps "trace", "svg" and "measures" to the files' text."""
    def run(*args):
        files = {"trace": tmp_path / "h.jsonl", "svg": tmp_path / "h.svg",
                 "measures": tmp_path / "h.json"}
        command = [headless, *map(str, args), "--quiet"]
        for name, path in files.items():
            command += [f"--{name}", str(path)]
        done = subprocess.run(command, capture_output=True, text=True, timeout=120)
        outputs = {name: path.read_text() for name, path in files.items() if path.exists()}
        return done.returncode, done.stderr, outputs
    return run

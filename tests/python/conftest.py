"""Shared helpers of the Python module's tests: lineshift-cli as the reference, and running
a command as an ordinary user."""

import os
import shutil
import subprocess
import sys

import pytest

CLI = os.environ.get("LINESHIFT_CLI", "")


def run_cli(args, stdin=b"", user=False):
    """Runs lineshift-cli with `args`; returns the finished process (output as bytes)."""
    if not CLI or not os.access(CLI, os.X_OK):
        pytest.skip("LINESHIFT_CLI does not name lineshift-cli (run the tests through ctest)")
    return subprocess.run(as_user([CLI, *args]) if user else [CLI, *args], input=stdin,
                          capture_output=True, check=False)


def as_user(command):
    """`command` run as uid 65534 when the tests run as root, else as it stands."""
    if os.geteuid() != 0:
        return command
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", *command]


def require_ordinary_user():
    """Skips the calling test when a command cannot be run as an ordinary user."""
    if os.geteuid() == 0:
        if shutil.which("setpriv") is None:
            pytest.skip("running as root without setpriv: no ordinary user for permission cases")
        probe = subprocess.run(as_user(["true"]), capture_output=True, check=False)
        if probe.returncode != 0:
            pytest.skip("setpriv cannot switch to uid 65534 here: " + probe.stderr.decode())


def python_as_user(code, *args, env=None):
    """Runs `code` in this Python, as an ordinary user, with the module importable."""
    full_env = dict(os.environ, **(env or {}))
    # The build folder may sit in a checkout only its owner can enter (a home folder).
    probe = subprocess.run(as_user([sys.executable, "-c", "import lineshift"]), env=full_env,
                           capture_output=True, check=False)
    if probe.returncode != 0:
        pytest.skip("the ordinary user cannot import the built module from here: "
                    + probe.stderr.decode().strip().splitlines()[-1])
    return subprocess.run(as_user([sys.executable, "-c", code, *args]), env=full_env,
                          capture_output=True, check=False)


def open_tree(path):
    """A folder that the ordinary user can read and write: the case's own temp folder."""
    os.chmod(path, 0o777)
    parent = os.path.dirname(path)
    while parent not in ("/", ""):
        mode = os.stat(parent).st_mode
        if not mode & 0o001:
            os.chmod(parent, mode | 0o111)
        parent = os.path.dirname(parent)
    return path


def read_tree(root):
    """Every file below `root`, by its path relative to `root`, with its bytes."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files

#!/usr/bin/python3
"""Runs every ```python block of README.md as a saved script, from the root of a fresh copy of
the source tree whose build/ is the built tree, with the module importable from build/python.

A block whose first line is a comment naming a file ("# convert_site.py: ...") is saved
under that name. The console lines of README.md that start a Dask scheduler and workers
("$ dask scheduler ...", "$ dask worker ...") are run as typed but for the port, which is a
free one (the scheduler's --port becomes 0, and the workers get the address it took), so
that a test never meets a cluster already running. A console line that runs a saved block
("$ ... python3 convert_site.py") is run as typed too, with that address, once the
workers have joined. Every other block is run alone: /usr/bin/python3 NAME.py.
    tests/docs/python_blocks.py SOURCE_DIR BUILD_DIR
Prints "ok - README.md:LINE" or "FAILED - ..." for each, and ends with status 1 when one
failed, or when README.md has no ```python block."""

import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

README_PORT = "8786"


def blocks(text):
    """The ```python blocks of `text`: (line of the fence, name, code)."""
    found = []
    lines = text.splitlines()
    for number, line in enumerate(lines, 1):
        if line.strip() != "```python":
            continue
        indent = len(line) - len(line.lstrip())
        code = []
        for inner in lines[number:]:
            if inner.strip().startswith("```"):
                break
            code.append(inner[indent:])
        named = re.match(r"# ([\w.-]+\.py)\b", code[0]) if code else None
        found.append((number, named.group(1) if named else f"block_{number}.py",
                      "\n".join(code) + "\n"))
    return found


def console_commands(text):
    """The commands of README.md's console lines that start a cluster or run a saved block:
    (line, command)."""
    commands = []
    for number, line in enumerate(text.splitlines(), 1):
        command = line.strip()
        if command.startswith("$ ") and re.search(r"\bdask (scheduler|worker)\b|\.py\b",
                                                   command):
            commands.append((number, command[2:]))
    return commands


def copy_tree(source, build, work):
    copy = os.path.join(work, "copy")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(source, copy, symlinks=True,
                    ignore=lambda folder, names: [n for n in names if folder == source and (
                        n.startswith("build") or n == ".git")])
    os.symlink(build, os.path.join(copy, "build"))
    return copy


class Cluster:
    """The scheduler and workers of the README's console lines, on a free port."""

    def __init__(self, env, cwd):
        self.env, self.cwd = env, cwd
        self.processes = []
        self.address = None

    def start(self, command):
        """Starts the process of `command` and waits until it is ready; returns "" then,
        else why it is not."""
        words = shlex.split(command)
        if "--host" not in words or words[words.index("--host") + 1] != "127.0.0.1":
            return "the command must listen on 127.0.0.1 alone (--host 127.0.0.1)"
        if "scheduler" in words:
            if "--port" in words:
                words[words.index("--port") + 1] = "0"
            ready = "Scheduler at:"
        else:
            words = [w.replace(f"127.0.0.1:{README_PORT}", self.address.split("://")[1])
                     for w in words]
            ready = "Registered to:"
        process = subprocess.Popen(words, cwd=self.cwd, env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, start_new_session=True)
        self.processes.append(process)
        log = []
        for line in iter(process.stderr.readline, b""):
            log.append(line.decode(errors="replace"))
            if ready in log[-1]:
                if ready == "Scheduler at:":
                    self.address = log[-1].split(ready, 1)[1].strip()
                # The rest of the messages are read and dropped, so that the process never
                # blocks on a full pipe.
                threading.Thread(target=process.stderr.read, daemon=True).start()
                return ""
        process.wait()
        return "".join(log)

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def run(command, cwd, env):
    done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", command], cwd=cwd, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    return done.returncode, done.stdout.decode(errors="replace")


def report(line, ok, shown, output):
    if ok:
        print(f"ok - README.md:{line}")
        return 0
    print(f"FAILED - README.md:{line}")
    for text in (shown, output):
        print("".join(f"    {row}\n" for row in text.splitlines()), end="")
    return 1


def main():
    source, build = (os.path.abspath(p) for p in sys.argv[1:3])
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    found = blocks(text)
    if not found:
        print("no ```python block found in README.md")
        return 1
    commands = console_commands(text)
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"),
                   PATH="/usr/bin:" + os.environ.get("PATH", ""), DASK_TEMPORARY_DIRECTORY=work)
        env.pop("DASK_SCHEDULER_ADDRESS", None)
        run_by_command = {name for _, name, _ in found if any(name in c for _, c in commands)}
        for line, name, code in found:
            if name in run_by_command:
                continue
            copy = copy_tree(source, build, work)
            with open(os.path.join(copy, name), "w", encoding="utf-8") as f:
                f.write(code)
            status, output = run(f"/usr/bin/python3 {name}", copy, env)
            failed |= report(line, status == 0, code, output)
        if run_by_command:
            copy = copy_tree(source, build, work)
            for _, name, code in found:
                if name in run_by_command:
                    with open(os.path.join(copy, name), "w", encoding="utf-8") as f:
                        f.write(code)
            cluster = Cluster(env, copy)
            try:
                for line, command in commands:
                    if re.search(r"\bdask (scheduler|worker)\b", command):
                        output = cluster.start(command)
                        failed |= report(line, not output, command, output)
                        if output:
                            break
                    elif cluster.address is not None:
                        command = command.replace(f"tcp://127.0.0.1:{README_PORT}",
                                                  cluster.address)
                        status, output = run(command, copy, env)
                        failed |= report(line, status == 0, command, output)
            finally:
                cluster.stop()
    return failed


if __name__ == "__main__":
    sys.exit(main())

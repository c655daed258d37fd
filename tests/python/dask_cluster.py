"""A Dask cluster of separate processes on 127.0.0.1, started as the README starts one: a
`dask scheduler` and `dask worker` processes with one thread each. Nothing listens on another
address: the scheduler takes a free port, and the workers, their nannies and every dashboard
listen on 127.0.0.1 too."""

import os
import shutil
import signal
import subprocess
import sys
import threading


def dask_command(kind):
    """The `dask scheduler` or `dask worker` command run by this Python."""
    return [sys.executable, "-m", f"distributed.cli.dask_{kind}"]


class Cluster:
    """A scheduler and `workers` worker processes; `address` is the scheduler's. Each
    process runs in a session of its own, so that a worker is killed with its nanny."""

    def __init__(self, scratch, workers=2, cwd=None, env=None):
        self.scratch = str(scratch)
        os.makedirs(self.scratch, exist_ok=True)
        self.cwd = cwd or self.scratch
        self.env = dict(os.environ, DASK_TEMPORARY_DIRECTORY=self.scratch, **(env or {}))
        self.logs = []
        self.workers = []
        self.scheduler = None
        try:
            self._start(workers)
        except BaseException:
            self.close()
            raise

    def _start(self, workers):
        self.scheduler = self._spawn(
            dask_command("scheduler") + ["--host", "127.0.0.1", "--port", "0",
                                         "--no-dashboard"])
        self.address = self._ready(self.scheduler, "Scheduler at:").strip()
        self.workers = [self._spawn(self._worker_command()) for _ in range(workers)]
        for worker in self.workers:
            self._ready(worker, "Registered to:")

    def _spawn(self, command):
        process = subprocess.Popen(command, cwd=self.cwd, env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   start_new_session=True)
        process.log = []
        self.logs.append(process.log)
        return process

    @staticmethod
    def _ready(process, ready):
        # Reads the process's messages up to the line that says it is ready, and returns
        # the text after `ready` there; the rest is kept by a thread of its own, so that the
        # process never blocks on a full pipe.
        for line in iter(process.stderr.readline, b""):
            text = line.decode(errors="replace")
            process.log.append(text)
            if ready in text:
                process.drain = threading.Thread(target=lambda: process.log.extend(
                    rest.decode(errors="replace") for rest in process.stderr), daemon=True)
                process.drain.start()
                return text.split(ready, 1)[1]
        process.wait()
        raise RuntimeError(f"{process.args} ended before it was ready:\n" + "".join(process.log))

    def _worker_command(self):
        return dask_command("worker") + [self.address, "--nthreads", "1", "--host", "127.0.0.1",
                                         "--no-dashboard", "--local-directory", self.scratch]

    def start_worker(self):
        """Starts one more worker of one thread; returns its process once it has joined."""
        worker = self._spawn(self._worker_command())
        self.workers.append(worker)
        self._ready(worker, "Registered to:")
        return worker

    def kill(self, process):
        """Kills a worker or the scheduler, with its nanny, and waits for its end."""
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
        process.wait()

    def close(self):
        for process in [*self.workers, self.scheduler]:
            if process is None:
                continue
            self.kill(process)
            if hasattr(process, "drain"):
                process.drain.join()
            process.stderr.close()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

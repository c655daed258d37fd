"""Ctrl-C stops a run of many files between two files: the files finished keep their results,
no more are started, and KeyboardInterrupt is raised."""

import os
import signal
import threading

import pytest

import lineshift

# A bound on every wait, so that a run that does not stop fails the test instead of hanging it.
TIMEOUT = 60


class HeldPipe:
    """A FIFO among the sources that holds the run at a known point: the batch opens it for
    reading once the files before it are done, and reads it until its one writer, opened by
    `open_writer`, is closed."""

    def __init__(self, path):
        self.path = path
        os.mkfifo(path)
        self._lock = threading.Lock()
        self._fd = None
        self._closed = False

    def open_writer(self):
        """Blocks until the batch opens the FIFO: the files before it are converted then."""
        fd = os.open(self.path, os.O_WRONLY)
        with self._lock:
            if self._closed:
                os.close(fd)
            else:
                self._fd = fd

    def release(self):
        """The FIFO ends: the file the batch is on is finished. Once only, from any thread."""
        with self._lock:
            self._closed = True
            if self._fd is not None:
                os.close(self._fd)
                self._fd = None

    def unblock_writer(self):
        """Lets a writer still waiting for a reader go on (the batch never opened the FIFO)."""
        fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        os.close(fd)


def test_ctrl_c_stops_a_run_between_files(tmp_path):
    source, out = tmp_path / "src", tmp_path / "out"
    source.mkdir()
    out.mkdir()
    (source / "a.html").write_bytes(b"<p>first</p>")
    held = HeldPipe(str(source / "b.html"))
    rest = [source / f"c{i:03}.html" for i in range(200)]
    for path in rest:
        path.write_bytes(b"<p>later</p>")
    sources = [source / "a.html", source / "b.html", *rest]

    handled = threading.Event()

    def on_ctrl_c(signum, frame):
        # Run by the module between its waits for the workers, on this thread: the file being
        # converted may end now, as the run is stopped right after this raises.
        handled.set()
        held.release()
        raise KeyboardInterrupt

    def press_ctrl_c():
        held.open_writer()  # a.html is converted; the only worker waits on b.html
        os.kill(os.getpid(), signal.SIGINT)
        if not handled.wait(TIMEOUT):
            held.release()  # the signal was not seen: let the run end and the test fail

    previous = signal.signal(signal.SIGINT, on_ctrl_c)
    presser = threading.Thread(target=press_ctrl_c, daemon=True)
    try:
        presser.start()
        with pytest.raises(KeyboardInterrupt):
            lineshift.convert_files(sources, out, jobs=1)
        assert handled.is_set(), "the run ended before the signal was handled"
    finally:
        signal.signal(signal.SIGINT, previous)
        held.release()
        if presser.is_alive():
            held.unblock_writer()
        presser.join(TIMEOUT)
    results = set(os.listdir(out))
    assert (out / "a.txt").read_bytes() == b"first\r\n"
    assert "b.txt" in results  # the file the run was on when stopped is finished
    assert len(results) < len(sources)


def test_a_signal_whose_handler_does_not_raise_lets_the_run_go_on(tmp_path):
    source, out = tmp_path / "src", tmp_path / "out"
    source.mkdir()
    out.mkdir()
    held = HeldPipe(str(source / "b.html"))
    (source / "c.html").write_bytes(b"<p>c</p>")
    seen = threading.Event()
    converted_when_seen = []

    def on_signal(signum, frame):
        converted_when_seen.append(sorted(os.listdir(out)))
        seen.set()
        held.release()

    def send_signal():
        held.open_writer()
        os.kill(os.getpid(), signal.SIGUSR1)
        if not seen.wait(TIMEOUT):
            held.release()

    previous = signal.signal(signal.SIGUSR1, on_signal)
    sender = threading.Thread(target=send_signal, daemon=True)
    try:
        sender.start()
        outcomes = lineshift.convert_files([source / "b.html", source / "c.html"], out, jobs=1)
    finally:
        signal.signal(signal.SIGUSR1, previous)
        held.release()
        if sender.is_alive():
            held.unblock_writer()
        sender.join(TIMEOUT)
    assert converted_when_seen == [[]]  # seen while the run waited on b.html
    assert outcomes == [str(out / "b.txt"), str(out / "c.txt")]
    assert (out / "c.txt").read_bytes() == b"c\r\n"

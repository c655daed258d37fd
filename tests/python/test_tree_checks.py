"""The tree a Dask run converts is checked as lineshift-cli -r -o checks it: the same links
refused with the same texts, the same files converted."""

import os

import pytest

from conftest import run_cli


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def results(folder):
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    found[os.path.relpath(path, folder)] = f.read()
    return found


# Each shape is made below tmp with the tree src/ (p1.html, p2.html, sub/p3.html), the
# output folder out/ and, outside both, victim/ and secret.html.
SHAPES = {
    "a result that is a link out of the output folder":
        lambda t: os.symlink("../victim/p2.txt", t("out/p2.txt")),
    "a result folder that is a link out of the output folder":
        lambda t: os.symlink("../victim", t("out/sub")),
    "a source that is a link out of the tree":
        lambda t: os.symlink("../secret.html", t("src/leak.html")),
    "a source that is a link inside the tree":
        lambda t: os.symlink("p1.html", t("src/again.html")),
    "a result that is a link inside the output folder":
        lambda t: (write(t("out/kept/p1.txt"), b"old\n"),
                   os.symlink("kept/p1.txt", t("out/p1.txt"))),
}


@pytest.mark.parametrize("shape", SHAPES)
def test_dask_refuses_what_the_command_line_refuses(tmp_path, shape):
    pytest.importorskip("dask.bag", reason="python3-dask is not installed")
    import lineshift.dask

    outcome = {}
    for runner in ("cli", "dask"):
        base = tmp_path / runner

        def at(name, base=base):
            return str(base / name)

        for name in ("p1", "p2", "sub/p3"):
            write(at("src/" + name + ".html"), b"<p>" + name.encode() + b"</p>\n")
        write(at("secret.html"), b"<p>secret</p>\n")
        write(at("victim/p2.txt"), b"victim\n")
        os.makedirs(at("out"))
        SHAPES[shape](at)
        if runner == "cli":
            done = run_cli(["-q", "-r", "-o", at("out"), at("src")])
            refused = {tuple(line.split(": ", 2)[1:])
                       for line in done.stderr.decode().splitlines()}
        else:
            summary = lineshift.dask.convert_tree(at("src"), at("out"), files_per_task=1)
            refused = {(f.path, f.reason) for f in summary.failures}
        outcome[runner] = (
            {(os.path.relpath(path, str(base)), reason) for path, reason in refused},
            results(at("out")), results(at("victim")))
    assert outcome["dask"] == outcome["cli"]
    refused, converted, victim = outcome["dask"]
    assert victim == {"p2.txt": b"victim\n"}
    assert all(b"secret" not in text for text in converted.values())
    if "out of" in shape:
        assert [reason for _, reason in refused] == ["link leads outside the tree"]
    else:
        assert refused == set()

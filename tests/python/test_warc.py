"""Web archives from Python: lineshift.warc.records gives the pages lineshift-cli --warc
--warc-format=jsonl writes, and lineshift.dask.convert_warcs writes the files it writes."""

import gzip
import json
import os
import pathlib
import re
import warnings
import zlib

import pytest

import lineshift.warc
from conftest import run_cli

# Pages of every kind the reader meets: the encoding from the HTTP header, from <meta>, a
# byte-order mark; CR LF line ends; bytes that are no UTF-8 in the URL and the text; control
# characters; a page with a main article and one without a title.
PAGES = [
    (b"http://example.org/", b"text/html; charset=utf-8",
     b"<html lang=en><title>Home - Site</title><nav><a href=/>Home</a> <a href=/b>B</a></nav>"
     b"<article><h1>Caf\xc3\xa9 news</h1><p>First paragraph of the article, long enough to "
     b"count as the page's main content.</p>\r\n<p>Second &amp; last.</p></article></html>"),
    (b"http://example.org/latin", b"text/html; charset=iso-8859-1",
     b"<html lang=fr><title>Th\xe9</title><p>Caf\xe9 cr\xe8me \x01 \x7f</p></html>"),
    (b"http://example.org/meta", b"text/html",
     b"<meta charset=windows-1251><title>\xcf\xf0\xe8</title><ul><li>\xe2\xe5\xf2</ul>"),
    (b"http://example.org/bom", b"text/html; charset=iso-8859-1",
     b"\xef\xbb\xbf<p>BOM \xe2\x80\x94 wins</p>"),
    (b"http://example.org/\xff\xfe-bad", b"text/html",
     b"<p>bad UTF-8: \xc3 \xed\xa0\x80 \xf0\x9f</p><pre>a\tb\r\nc</pre>"),
    (b"http://example.org/image.png", b"image/png", b"\x89PNG\r\n\x1a\n"),
    (b"http://example.org/empty", b"text/html; charset=utf-8", b""),
]


# The pages the archive gives: its HTML responses.
HTML_PAGES = sum(1 for _, kind, _ in PAGES if kind.startswith(b"text/html"))


def record(fields, block):
    """One WARC record with the header fields `fields` (name, value) and the block."""
    head = b"WARC/1.0\r\n" + b"".join(b"%s: %s\r\n" % field for field in fields)
    return head + b"Content-Length: %d\r\n\r\n" % len(block) + block + b"\r\n\r\n"


def response(number, url, content_type, body):
    http = b"HTTP/1.1 200 OK\r\nContent-Type: " + content_type + b"\r\n\r\n" + body
    return record([(b"WARC-Type", b"response"), (b"WARC-Target-URI", url),
                   (b"WARC-Date", b"2024-05-01T12:00:%02dZ" % number),
                   (b"WARC-Record-ID", b"<urn:uuid:0000000-0000-4000-8000-%012d>" % number),
                   (b"Content-Type", b"application/http; msgtype=response")], http)


def archive_records():
    """The records of the test archive: a warcinfo and a request record, then the pages."""
    records = [record([(b"WARC-Type", b"warcinfo"), (b"WARC-Date", b"2024-05-01T12:00:00Z"),
                       (b"WARC-Record-ID", b"<urn:uuid:info>"),
                       (b"Content-Type", b"application/warc-fields")], b"software: test\r\n"),
               record([(b"WARC-Type", b"request"), (b"WARC-Target-URI", b"http://example.org/"),
                       (b"WARC-Date", b"2024-05-01T12:00:00Z"),
                       (b"WARC-Record-ID", b"<urn:uuid:request>"),
                       (b"Content-Type", b"application/http; msgtype=request")],
                      b"GET / HTTP/1.1\r\nHost: example.org\r\n\r\n")]
    records += [response(i, *page) for i, page in enumerate(PAGES, 1)]
    return records


def damage(records, index):
    """`records` with the record `index` given a Content-Length past its end."""
    damaged = list(records)
    damaged[index] = re.sub(rb"Content-Length: (\d+)", rb"Content-Length: 9\1", damaged[index])
    return damaged


def stored(one, compressed):
    """A record as the archive holds it: as it is, or as a gzip member of its own."""
    return gzip.compress(one, mtime=0) if compressed else one


def write_archive(path, records, compressed):
    with open(path, "wb") as f:
        for one in records:
            f.write(stored(one, compressed))
    return str(path)


def cli_pages(archive, mode, output):
    """The pages lineshift-cli writes as JSON Lines for `archive`, and its messages."""
    done = run_cli(["--warc", "--" + mode, "--warc-format=jsonl", "-o", str(output), archive])
    name = lineshift.warc._core.warc_text_name(os.path.basename(archive).encode(), "jsonl")
    with open(os.path.join(str(output), name.decode()), "rb") as f:
        return [json.loads(line) for line in f.read().splitlines()], done


def python_pages(archive, mode):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        pages = list(lineshift.warc.records(archive, readable=True, main=mode == "main"))
    return pages, [w.message for w in caught]


@pytest.mark.parametrize("compressed", [False, True], ids=["plain", "gzip"])
@pytest.mark.parametrize("mode", ["readable", "main"])
def test_records_give_the_command_lines_pages(tmp_path, compressed, mode):
    archive = write_archive(tmp_path / "crawl.warc", archive_records(), compressed)
    expected, done = cli_pages(archive, mode, tmp_path)
    assert done.returncode == 0, done.stderr
    pages, warned = python_pages(archive, mode)
    assert warned == []
    assert pages == expected
    assert [page["url"] for page in pages] == [
        url.decode(errors="replace") for url, kind, _ in PAGES if kind.startswith(b"text/html")]
    assert all(isinstance(value, str) for page in pages for value in page.values())
    assert all("\r" not in page["text"] for page in pages)
    by_url = {page["url"]: page for page in pages}
    assert "Café crème \x01 \x7f\n" in by_url["http://example.org/latin"]["text"]
    assert by_url["http://example.org/meta"]["charset"] == "windows-1251"
    assert (by_url["http://example.org/"]["title"] != "") == (mode == "main")


@pytest.mark.parametrize("compressed", [False, True], ids=["plain", "gzip"])
@pytest.mark.parametrize("damaged", [2, 4, 8], ids=["first-page", "middle-page", "last-page"])
def test_a_damaged_record_warns_and_the_rest_comes(tmp_path, compressed, damaged):
    records = damage(archive_records(), damaged)
    archive = write_archive(tmp_path / "crawl.warc", records, compressed)
    expected, done = cli_pages(archive, "readable", tmp_path)
    assert done.returncode == 1
    pages, warned = python_pages(archive, "readable")
    assert pages == expected
    assert len(pages) >= 3
    assert warned and all(isinstance(w, lineshift.warc.SkippedRecordWarning) for w in warned)
    messages = [f"lineshift-cli: {w}" for w in warned]
    assert "\n".join(messages) + "\n" == done.stderr.decode()
    # In the file: where the record starts, or the gzip member that holds it.
    assert warned[0].offset == sum(len(stored(r, compressed)) for r in records[:damaged])
    assert warned[0].filename == archive


@pytest.mark.parametrize("make_path", [str, os.fsencode, pathlib.Path],
                         ids=["str", "bytes", "PathLike"])
def test_paths_of_every_kind(tmp_path, make_path):
    archive = write_archive(tmp_path / "crawl.warc", archive_records(), True)
    assert list(lineshift.warc.records(make_path(archive))) == python_pages(archive, "readable")[0]
    missing = make_path(str(tmp_path / "missing.warc"))
    with pytest.raises(FileNotFoundError) as raised:
        lineshift.warc.records(missing)
    assert raised.value.errno == 2
    assert raised.value.filename == os.fspath(missing)
    assert type(raised.value.filename) is type(os.fspath(missing))


def test_a_name_that_is_no_utf8_stays_bytes(tmp_path):
    name = os.path.join(os.fsencode(str(tmp_path)), b"\xff.warc")
    with open(name, "wb") as f:
        f.write(b"".join(damage(archive_records(), 3)))
    with pytest.warns(lineshift.warc.SkippedRecordWarning) as caught:
        pages = list(lineshift.warc.records(name))
    assert len(pages) == HTML_PAGES - 1
    assert caught[0].message.filename == name


@pytest.mark.parametrize("options, error", [
    ({"readable": False}, ValueError),
    ({"readable": False, "main": False}, ValueError),
    ({"main": "yes"}, TypeError),
])
def test_pages_need_readable_or_main(tmp_path, options, error):
    archive = write_archive(tmp_path / "crawl.warc", archive_records(), False)
    with pytest.raises(error):
        lineshift.warc.records(archive, **options)


def test_a_folder_is_refused_as_open_refuses_it(tmp_path):
    with pytest.raises(OSError) as raised:
        list(lineshift.warc.records(str(tmp_path)))
    assert raised.value.errno == 21
    assert raised.value.filename == str(tmp_path)


def test_one_record_is_read_at_a_time(tmp_path):
    # The pages come while the archive is still being read: the first is there before the
    # file's end is reached, and a page read later does not change one given earlier.
    archive = write_archive(tmp_path / "crawl.warc", archive_records(), True)
    pages = lineshift.warc.records(archive)
    first = next(pages)
    with open(archive, "ab") as f:
        f.write(gzip.compress(response(99, b"http://example.org/late", b"text/html", b"<p>late")))
    rest = list(pages)
    assert first["url"] == "http://example.org/"
    assert rest[-1]["url"] == "http://example.org/late"
    assert rest[-1]["text"] == "late\n"


def wet_members(data):
    """The records of a WET file, each member decompressed, the random record ids and the
    time of writing (the warcinfo record's date) masked."""
    members = []
    while data:
        unzip = zlib.decompressobj(16 + zlib.MAX_WBITS)
        member = unzip.decompress(data)
        data = unzip.unused_data
        member = re.sub(rb"WARC-Record-ID: <urn:uuid:[0-9a-f-]{36}>",
                        b"WARC-Record-ID: <id>", member)
        if b"WARC-Type: warcinfo" in member:
            member = re.sub(rb"WARC-Date: \S+", b"WARC-Date: <now>", member)
        members.append(member)
    return members


def read_folder(folder):
    return {name: (folder / name).read_bytes() for name in sorted(os.listdir(folder))}


@pytest.fixture(name="scheduler", params=["synchronous", "local-cluster"])
def fixture_scheduler(request, tmp_path):
    """None for Dask's scheduler in this thread, or the client of a cluster of threads."""
    pytest.importorskip("dask.bag", reason="python3-dask is not installed")
    if request.param == "synchronous":
        import dask

        with dask.config.set(scheduler="synchronous"):
            yield None
        return
    distributed = pytest.importorskip("dask.distributed",
                                      reason="python3-distributed is not installed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None,
                                  local_directory=str(tmp_path / "dask")) as cluster, \
            distributed.Client(cluster) as client:
        yield client


def make_archives(folder):
    """Three archives in `folder`: plain, gzip, and gzip with a damaged record."""
    os.makedirs(folder)
    return [write_archive(folder / "a.warc", archive_records(), False),
            write_archive(folder / "b.warc.gz", archive_records(), True),
            write_archive(folder / "c.warc.gz", damage(archive_records(), 4), True)]


@pytest.mark.parametrize("format_, mode", [("jsonl", "readable"), ("jsonl", "main"),
                                           ("wet", "readable"), ("wet", "main")])
def test_convert_warcs_writes_the_command_lines_files(tmp_path, scheduler, format_, mode):
    import lineshift.dask

    archives = make_archives(tmp_path / "src")
    os.mkdir(tmp_path / "cli")
    done = run_cli(["--warc", "--" + mode, "--warc-format=" + format_, "-o", str(tmp_path / "cli"),
                    *archives])
    assert done.returncode == 1  # the damaged record
    summary = lineshift.dask.convert_warcs(archives, tmp_path / "dask" / "new", format=format_,
                                           main=mode == "main", client=scheduler)
    by_cli = read_folder(tmp_path / "cli")
    by_dask = read_folder(tmp_path / "dask" / "new")
    assert sorted(by_dask) == sorted(by_cli) == [
        "a.warc." + format_ + (".gz" if format_ == "wet" else ""),
        "b.warc." + format_ + (".gz" if format_ == "wet" else ""),
        "c.warc." + format_ + (".gz" if format_ == "wet" else "")]
    for name, data in by_cli.items():
        if format_ == "jsonl":
            assert by_dask[name] == data
        else:
            assert wet_members(by_dask[name]) == wet_members(data)
            assert len(wet_members(data)) > 3
    assert summary.converted == 3
    assert summary.failures == []
    assert summary.not_replaced == []
    assert summary.pages == 3 * HTML_PAGES - 1
    assert [(s.path, s.offset) for s in summary.skipped] == [
        (archives[2], w.offset) for w in python_pages(archives[2], mode)[1]]
    skipped = [f"lineshift-cli: {s.path}: record at offset {s.offset}: {s.reason}; skipped"
               for s in summary.skipped]
    assert "\n".join(skipped) + "\n" == done.stderr.decode()


def test_convert_warcs_reports_failures_and_keeps_with_no_clobber(tmp_path, scheduler,
                                                                  monkeypatch):
    import lineshift.dask

    archives = make_archives(tmp_path / "src")
    monkeypatch.chdir(tmp_path)
    os.mkdir("out")
    (tmp_path / "out" / "a.warc.jsonl").write_bytes(b"earlier\n")
    sources = ["src/a.warc", b"src/b.warc.gz", pathlib.Path("src/missing.warc"), "src"]
    summary = lineshift.dask.convert_warcs(sources, "out", format="jsonl", no_clobber=True,
                                           client=scheduler)
    assert summary.not_replaced == [str(tmp_path / "out" / "a.warc.jsonl")]
    assert (tmp_path / "out" / "a.warc.jsonl").read_bytes() == b"earlier\n"
    assert summary.converted == 1
    assert summary.pages == HTML_PAGES
    assert [(f.path, f.errno, f.reason) for f in summary.failures] == [
        (str(tmp_path / "src" / "missing.warc"), 2, os.strerror(2)),
        (str(tmp_path / "src"), 21, os.strerror(21))]
    assert sorted(os.listdir(tmp_path / "out")) == ["a.warc.jsonl", "b.warc.jsonl"]
    assert lineshift.dask.convert_warcs([archives[0]], "out", format="jsonl",
                                        client=scheduler).converted == 1
    assert (tmp_path / "out" / "a.warc.jsonl").read_bytes() != b"earlier\n"


@pytest.mark.parametrize("arguments, error", [
    ({"format": "csv"}, ValueError),
    ({"readable": False}, ValueError),
    ({"no_clobber": 1}, TypeError),
    ({"progress": 1}, TypeError),
    ({"timeout": 0}, ValueError),
    ({"paths": "one.warc"}, TypeError),
])
def test_convert_warcs_refuses_bad_arguments(tmp_path, arguments, error):
    dask_module = pytest.importorskip("lineshift.dask", reason="python3-dask is not installed")
    arguments = {"paths": [], "to": str(tmp_path / "out"), **arguments}
    with pytest.raises(error):
        dask_module.convert_warcs(**arguments)
    assert not os.path.exists(tmp_path / "out")


# The damaged record warns where the partition is read, on a worker's thread.
@pytest.mark.filterwarnings("ignore::lineshift.warc.SkippedRecordWarning")
@pytest.mark.parametrize("mode", ["readable", "main"])
def test_warc_bag_gives_the_pages_of_records(tmp_path, scheduler, mode):
    import lineshift.dask

    archives = make_archives(tmp_path / "src")
    bag = lineshift.dask.warc_bag(archives, main=mode == "main")
    assert bag.npartitions == len(archives)
    if scheduler is None:
        pages = bag.compute()
    else:
        pages = scheduler.compute(bag, sync=True)
    expected = [page for archive in archives for page in python_pages(archive, mode)[0]]
    assert pages == expected
    assert len(pages) == 3 * HTML_PAGES - 1
    assert lineshift.dask.warc_bag([]).compute() == []


def test_convert_warcs_stops_at_the_timeout_and_draws_no_bar_into_a_pipe(tmp_path, capfd):
    import lineshift.dask

    archives = make_archives(tmp_path / "src")
    # The time is up before the first task starts: none runs.
    with pytest.raises(TimeoutError, match=r"^convert_warcs did not end within 1e-09 s: 0 of 3 "):
        lineshift.dask.convert_warcs(archives, tmp_path / "late", timeout=1e-9)
    assert os.listdir(tmp_path / "late") == []
    summary = lineshift.dask.convert_warcs(archives, tmp_path / "out", progress=True)
    assert summary.converted == 3
    assert capfd.readouterr().err == ""

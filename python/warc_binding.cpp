// The web archive side of the Python module: the pages of a WARC file pulled one at a time
// (lineshift.warc.records) and one archive made into its WET or JSON Lines file
// (lineshift.dask.convert_warcs), both as lineshift-cli --warc reads and writes them.
#include "warc_binding.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <pybind11/pybind11.h>

#include "batch/report.h"
#include "build_info.h"
#include "convert/steps.h"
#include "convert/stream.h"
#include "text/utf8.h"
#include "warc/convert_warc.h"
#include "warc/page_reader.h"
#include "warc/record.h"

namespace py = pybind11;

namespace lineshift::python {
namespace {

// The steps of --readable or --main (which reads the page as --readable does).
OptionalSteps WarcSteps(bool readable, bool mainContent) {
    if (!readable && !mainContent) {
        throw py::value_error("a web archive's pages are read with readable=True or main=True");
    }
    OptionalSteps steps;
    if (mainContent) {
        TurnOnMain(steps);
    } else {
        TurnOnReadable(steps);
    }
    return steps;
}

// `bytes` as str: bytes that are no UTF-8 character become U+FFFD each, as the command line's
// JSON Lines writes them (warc::AppendJsonString), so that both give the same text.
py::str TextOf(std::string_view bytes) {
    std::string clean;
    while (!bytes.empty()) {
        const size_t valid = ValidUtf8Prefix(bytes).valid;
        if (valid == bytes.size() && clean.empty()) break;  // the usual case: no copy
        clean.append(bytes.substr(0, valid));
        bytes.remove_prefix(valid);
        if (bytes.empty()) break;
        clean += "\xEF\xBF\xBD";
        bytes.remove_prefix(ReadUtf8(bytes).length);
    }
    const std::string_view text = clean.empty() ? bytes : std::string_view(clean);
    PyObject* str =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
    if (str == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(str);
}

py::dict DictOf(const warc::Page& page) {
    py::dict result;
    result["url"] = TextOf(page.url);
    result["date"] = TextOf(page.date);
    result["record_id"] = TextOf(page.recordId);
    result["title"] = TextOf(page.title);
    result["lang"] = TextOf(page.lang);
    result["charset"] = TextOf(page.charset);
    result["text"] = TextOf(page.Body());
    return result;
}

py::list ProblemsOf(const std::vector<warc::Problem>& problems) {
    py::list result;
    for (const warc::Problem& problem : problems) {
        result.append(py::make_tuple(problem.offset, TextOf(problem.reason)));
    }
    return result;
}

// Raises OSError for `errorNumber` about `filename` (a str or bytes, kept as it is).
[[noreturn]] void RaiseOsError(int errorNumber, py::handle filename) {
    errno = errorNumber;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, filename.ptr());
    throw py::error_already_set();
}

// The path `path` names (str, bytes or os.PathLike) as the system takes it, and the same path
// as Python code gives it (os.fspath: str or bytes) for the messages about it.
struct ArchivePath {
    std::string bytes;
    py::object given;
};

ArchivePath ArchivePathOf(py::handle path) {
    py::object given = py::module_::import("os").attr("fspath")(path);
    std::string bytes = PyBytes_Check(given.ptr())
                            ? given.cast<std::string>()
                            : py::module_::import("os").attr("fsencode")(given).cast<std::string>();
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return {std::move(bytes), std::move(given)};
}

// The HTML pages of one WARC file, one held at a time, as a Python iterator of dicts. The
// records skipped on the way are kept until TakeProblems.
class WarcPages {
public:
    WarcPages(py::handle path, bool readable, bool mainContent)
        : m_steps(WarcSteps(readable, mainContent)) {
        ArchivePath archive = ArchivePathOf(path);
        m_filename = std::move(archive.given);
        {
            const py::gil_scoped_release unlocked;
            m_reader = std::make_unique<warc::PageReader>(archive.bytes);
        }
        if (m_reader->ErrorNumber() != 0) RaiseOsError(m_reader->ErrorNumber(), m_filename);
    }

    // The next page's dict; StopIteration at the end, OSError when the file cannot be read
    // on. The GIL is let go of while the record is read and converted.
    py::dict Next() {
        if (m_reader == nullptr) throw py::stop_iteration();
        if (m_busy) throw py::value_error("the archive is being read by another thread");
        std::optional<warc::Page> page;
        m_busy = true;
        try {
            const py::gil_scoped_release unlocked;
            page = m_reader->Next(m_steps);
        } catch (...) {
            m_busy = false;  // the GIL is held again here
            throw;
        }
        m_busy = false;
        if (page) return DictOf(*page);
        const int error = m_reader->ErrorNumber();
        m_problems = m_reader->TakeProblems();
        m_reader.reset();
        if (error != 0) RaiseOsError(error, m_filename);
        throw py::stop_iteration();
    }

    // The records skipped since the last call, as (offset, reason) pairs.
    py::list TakeProblems() {
        if (m_reader != nullptr && !m_busy) {
            std::vector<warc::Problem> more = m_reader->TakeProblems();
            m_problems.insert(m_problems.end(), more.begin(), more.end());
        }
        py::list result = ProblemsOf(m_problems);
        m_problems.clear();
        return result;
    }

private:
    OptionalSteps m_steps;
    py::object m_filename;
    std::unique_ptr<warc::PageReader> m_reader;
    std::vector<warc::Problem> m_problems;
    // Set while a thread reads without the GIL, so that no other thread reads meanwhile.
    bool m_busy = false;
};

// Writes the text of the pages of `source` to `target` as lineshift-cli --warc does. Returns
// the records read, the pages written, the records skipped ((offset, reason) pairs), and the
// error number (0 when none), its reason and whether it was the source that failed. The GIL is
// let go of while converting.
py::tuple ConvertWarcFile(py::handle source, py::handle target, const std::string& format,
                          bool readable, bool mainContent) {
    warc::WarcConversion conversion;
    if (format == "wet") {
        conversion.format = warc::TextFormat::Wet;
    } else if (format == "jsonl") {
        conversion.format = warc::TextFormat::Jsonl;
    } else {
        throw py::value_error("format must be 'wet' or 'jsonl', not '" + format + "'");
    }
    conversion.steps = WarcSteps(readable, mainContent);
    // Named as the command line names itself, so that the files are the command line's.
    conversion.software = std::string(batch::kProgram) + " " + build::kVersion;
    conversion.mode = mainContent ? "--main" : "--readable";
    const std::string sourcePath = ArchivePathOf(source).bytes;
    const std::string targetPath = ArchivePathOf(target).bytes;
    warc::WarcOutcome outcome;
    std::string reason;
    {
        const py::gil_scoped_release unlocked;
        try {
            outcome = warc::ConvertWarc(sourcePath, targetPath, conversion);
        } catch (const std::bad_alloc&) {
            outcome.errorNumber = ENOMEM;
            outcome.sourceFailed = true;
        } catch (const std::exception& e) {
            // As the command line reports it: the source named with the exception's text.
            reason = e.what();
            outcome.sourceFailed = true;
        }
    }
    if (reason.empty() && outcome.errorNumber != 0) {
        reason = std::error_code(outcome.errorNumber, std::generic_category()).message();
    }
    return py::make_tuple(outcome.records, outcome.pages, ProblemsOf(outcome.problems),
                          outcome.errorNumber, TextOf(reason), outcome.sourceFailed);
}

}  // namespace

void BindWarc(py::module_& m) {
    py::class_<WarcPages>(m, "WarcPages",
                          "The HTML pages of a WARC file as dicts; see lineshift.warc.records.")
        .def(py::init<py::handle, bool, bool>(), py::arg("path"), py::kw_only(),
             py::arg("readable") = true, py::arg("main") = false)
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &WarcPages::Next)
        .def("take_problems", &WarcPages::TakeProblems,
             "The records skipped since the last call, as (offset, reason) pairs.");
    m.def("convert_warc", &ConvertWarcFile, py::arg("source"), py::arg("target"), py::kw_only(),
          py::arg("format") = "wet", py::arg("readable") = true, py::arg("main") = false,
          "One WARC file's text written as lineshift-cli --warc writes it; see "
          "lineshift.dask.convert_warcs.");
    m.def(
        "warc_text_name",
        [](const py::bytes& name, const std::string& format) {
            return py::bytes(warc::TextFileName(
                name, format == "jsonl" ? warc::TextFormat::Jsonl : warc::TextFormat::Wet));
        },
        py::arg("name"), py::arg("format"), "The name of a WARC file's text file.");
}

}  // namespace lineshift::python

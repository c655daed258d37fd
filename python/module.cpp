// The C++ side of the Python module "lineshift": conversions of bytes in memory and the
// command line's run of many files. The Python side (lineshift/__init__.py) gives the public
// functions their signatures and turns failures into OSError.
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "batch/execute.h"
#include "batch/plan.h"
#include "batch/request.h"
#include "build_info.h"
#include "convert/charset.h"
#include "convert/extract.h"
#include "convert/main_content.h"
#include "convert/steps.h"
#include "convert/stream.h"
#include "platform/block_reader.h"
#include "platform/path.h"
#include "platform/tree.h"
#include "warc_binding.h"

namespace py = pybind11;

namespace lineshift::python {
namespace {

std::string TypeName(py::handle object) {
    return Py_TYPE(object.ptr())->tp_name;
}

// The bytes of a bytes-like object, read in place through the buffer protocol. The object
// cannot change size while they are held (a bytearray refuses to), so the conversion may read
// them without the GIL. Made and let go of with the GIL held.
class HeldBytes {
public:
    HeldBytes(py::handle object, const char* what) {
        if (PyUnicode_Check(object.ptr())) {
            throw py::type_error(std::string(what) +
                                 " must be bytes, bytearray or memoryview, not str; encode "
                                 "the text first");
        }
        if (!PyObject_CheckBuffer(object.ptr())) {
            throw py::type_error(std::string(what) +
                                 " must be bytes, bytearray or memoryview, not " +
                                 TypeName(object));
        }
        if (PyObject_GetBuffer(object.ptr(), &m_view, PyBUF_SIMPLE) != 0) {
            PyErr_Clear();
            throw py::value_error(std::string(what) + " must be a contiguous buffer of bytes");
        }
    }
    ~HeldBytes() { PyBuffer_Release(&m_view); }
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    std::string_view View() const {
        return {static_cast<const char*>(m_view.buf), static_cast<size_t>(m_view.len)};
    }

private:
    Py_buffer m_view{};
};

// An option's text: str (as UTF-8) or bytes (as they are).
std::string TextOption(py::handle value, const char* name) {
    if (PyBytes_Check(value.ptr())) return std::string(value.cast<py::bytes>());
    if (PyUnicode_Check(value.ptr())) {
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
        if (text == nullptr) {
            PyErr_Clear();
            throw py::value_error(std::string(name) + " cannot be written as UTF-8");
        }
        return {text, static_cast<size_t>(size)};
    }
    throw py::type_error(std::string(name) + " must be str or bytes, not " + TypeName(value));
}

bool FlagOption(py::handle value, const char* name) {
    if (!PyBool_Check(value.ptr())) {
        throw py::type_error(std::string(name) + " must be True or False, not " + TypeName(value));
    }
    return value.ptr() == Py_True;
}

// A charset label, read as the command line reads --from and --fallback-charset: a label
// browsers know ("latin1", "utf-8", "sjis"...), or "auto" where `autoAllowed`.
std::string LabelOption(py::handle value, const char* name, bool autoAllowed) {
    std::string label = TextOption(value, name);
    if ((autoAllowed && label == "auto") || IsKnownCharsetLabel(label)) return label;
    throw py::value_error("unknown charset label " + py::repr(value).cast<std::string>() + " for " +
                          name + " (labels such as utf-8, windows-1252, latin1, " + "shift_jis" +
                          (autoAllowed ? ", or auto)" : ")"));
}

// How the lines of a result end: "\r\n" (as the window ends them) or "\n", as Python's own
// newline arguments name them.
LineEnd LineEndOf(py::handle value, const char* name) {
    if (!PyUnicode_Check(value.ptr())) {
        throw py::type_error(std::string(name) + " must be str, not " + TypeName(value));
    }
    const std::string end = value.cast<std::string>();
    if (end == "\r\n") return LineEnd::CrLf;
    if (end == "\n") return LineEnd::Lf;
    throw py::value_error(std::string(name) + " must be '\\r\\n' or '\\n', not " +
                          py::repr(value).cast<std::string>());
}

Direction DirectionOf(const std::string& to) {
    if (to == "text") return Direction::HtmlToText;
    if (to == "html") return Direction::TextToHtml;
    throw py::value_error("to must be 'text' or 'html', not '" + to + "'");
}

// How each keyword option fills ConvertOptions, named as the command line's long options
// ("-" as "_", "from" as "from_charset"). "name" belongs only to conversions of bytes, where no
// file gives the page its name. A flag, as on the command line, only ever switches steps on:
// readable=True with layout=False still lays out. `idle` is a text value that asks for
// nothing, as None and False do.
struct OptionRule {
    const char* name;
    // The optional steps the keyword asks for, which place it in their direction
    // (convert/steps.h): those a flag turns on; for a charset label, the decoding to UTF-8
    // whose encoding it chooses. Null for the page's own words (name, caption, charset),
    // which belong to conversions to HTML.
    void (*steps)(OptionalSteps&) = nullptr;
    // How a value fills ConvertOptions; null for a flag, whose True turns `steps` on.
    void (*apply)(ConvertOptions&, py::handle, const char*) = nullptr;
    const char* idle = nullptr;
    bool bytesOnly = false;
    // Taken by the conversions of both directions.
    bool eitherDirection = false;
};

// The rule's `steps` for a flag that turns on one step.
template <Step kStep>
void TurnOnStep(OptionalSteps& steps) {
    TurnOn(kStep, steps);
}

const OptionRule kOptionRules[] = {
    {"decode_entities", TurnOnStep<Step::DecodeEntities>},
    {"drop_scripts", TurnOnStep<Step::DropScripts>},
    {"readable", TurnOnReadable},
    {"main", TurnOnMain},
    {"layout", TurnOnStep<Step::Layout>},
    {"to_utf8", TurnOnStep<Step::ToUtf8>},
    {"from_charset", TurnOnStep<Step::ToUtf8>,
     [](ConvertOptions& o, py::handle v, const char* n) {
         if (!v.is_none()) o.steps.fromCharset = LabelOption(v, n, false);
     }},
    {"fallback_charset", TurnOnStep<Step::ToUtf8>,
     [](ConvertOptions& o, py::handle v, const char* n) {
         o.steps.fallbackCharset = LabelOption(v, n, true);
     },
     "auto"},
    {.name = "name",
     .apply = [](ConvertOptions& o, py::handle v, const char* n) { o.baseName = TextOption(v, n); },
     .bytesOnly = true},
    {"caption", nullptr,
     [](ConvertOptions& o, py::handle v, const char* n) { o.caption = TextOption(v, n); }},
    {"charset", nullptr,
     [](ConvertOptions& o, py::handle v, const char* n) { o.charset = TextOption(v, n); }},
    {"escape", TurnOnStep<Step::Escape>},
    {.name = "newline",
     .apply = [](ConvertOptions& o, py::handle v,
                 const char* n) { o.steps.lineEnd = LineEndOf(v, n); },
     .eitherDirection = true},
};

// True when `value` asks for something of `rule`: True, or a value other than None and the
// rule's idle text.
bool Asks(const OptionRule& rule, py::handle value) {
    if (PyBool_Check(value.ptr())) return value.ptr() == Py_True;
    if (value.is_none()) return false;
    if (rule.idle == nullptr) return true;
    if (!PyUnicode_Check(value.ptr()) && !PyBytes_Check(value.ptr())) return true;
    return TextOption(value, rule.name) != rule.idle;
}

// True when the keyword of `rule` belongs to conversions in `direction`.
bool Fits(const OptionRule& rule, Direction direction) {
    if (rule.eitherDirection) return true;
    if (rule.steps == nullptr) return direction == Direction::TextToHtml;
    OptionalSteps asked;
    rule.steps(asked);
    return !StepOutside(asked, direction);
}

// The one mapping from keyword options to ConvertOptions. An option of the other direction
// is refused when it asks for something (as the command line refuses --escape with -t); an
// unknown one always. The charset labels only choose what the page is decoded from, so
// without to_utf8 (or readable) they are refused as the command line refuses --from
// without --to-utf8: they would otherwise be ignored in silence.
ConvertOptions OptionsFrom(Direction direction, const py::dict& options, bool forBytes) {
    ConvertOptions result;
    result.direction = direction;
    result.caption = build::kCaption;
    result.charset = "utf-8";
    for (const auto& [key, value] : options) {
        const std::string name = TextOption(key, "an option's name");
        const OptionRule* rule = nullptr;
        for (const OptionRule& r : kOptionRules) {
            if (name == r.name && (forBytes || !r.bytesOnly)) rule = &r;
        }
        if (rule == nullptr) throw py::type_error("unexpected keyword argument '" + name + "'");
        if (!Fits(*rule, direction)) {
            if (Asks(*rule, value)) {
                throw py::value_error(name + " needs " +
                                      (direction == Direction::TextToHtml
                                           ? "a conversion to text"
                                           : "a conversion to HTML"));
            }
            continue;
        }
        if (rule->apply != nullptr) {
            rule->apply(result, value, rule->name);
        } else if (FlagOption(value, rule->name)) {
            rule->steps(result.steps);
        }
    }
    if (LabelsWithoutDecoding(result.steps)) {
        throw py::value_error(
            "from_charset and fallback_charset need to_utf8=True (or readable=True): they "
            "choose what the page is decoded from");
    }
    return result;
}

// The working state of the conversions of one thread: a call runs to its end on its thread
// before the next one there starts, and keeping the buffers saves allocating (and the kernel
// zeroing) them afresh for every page.
ConversionState& ThreadState() {
    thread_local ConversionState state;
    return state;
}

// None, or the offset of the NUL a text ended at.
py::object NulOffsetOf(const std::optional<std::uint64_t>& offset) {
    if (!offset) return py::none();
    return py::int_(*offset);
}

// The result of a conversion of bytes, written straight into the bytes object returned, so
// that a large result is never held twice. The object starts at about the input's size, of
// which the system gives memory only as it is written, and grows in place (a large block is
// moved by the system's page tables, not copied). Made, cut to size and let go of with the
// GIL held; Append is called without it and takes it only to grow.
class BytesResult {
public:
    explicit BytesResult(size_t capacity)
        : m_bytes(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(capacity))),
          m_capacity(capacity) {
        if (m_bytes == nullptr) throw py::error_already_set();
    }
    ~BytesResult() { Py_XDECREF(m_bytes); }
    BytesResult(const BytesResult&) = delete;
    BytesResult& operator=(const BytesResult&) = delete;

    void Append(std::string_view piece) {
        if (m_capacity - m_size < piece.size()) Grow(m_size + piece.size());
        std::memcpy(PyBytes_AS_STRING(m_bytes) + m_size, piece.data(), piece.size());
        m_size += piece.size();
    }

    // The bytes written, the object cut to their size.
    py::bytes Take() {
        if (_PyBytes_Resize(&m_bytes, static_cast<Py_ssize_t>(m_size)) != 0) {
            throw py::error_already_set();
        }
        return py::reinterpret_steal<py::bytes>(std::exchange(m_bytes, nullptr));
    }

private:
    void Grow(size_t needed) {
        const size_t capacity = std::max(needed, m_capacity + m_capacity / 2);
        if (capacity > static_cast<size_t>(PY_SSIZE_T_MAX) - sizeof(PyBytesObject)) {
            throw std::bad_alloc();
        }
        const py::gil_scoped_acquire locked;
        if (_PyBytes_Resize(&m_bytes, static_cast<Py_ssize_t>(capacity)) != 0) {
            PyErr_Clear();  // the object is gone; raised as MemoryError
            throw std::bad_alloc();
        }
        m_capacity = capacity;
    }

    PyObject* m_bytes;
    size_t m_size = 0;
    size_t m_capacity;
};

// Converts `data` as the command line converts standard input: up to its end or its first
// NUL. Returns the converted bytes and NulOffsetOf the conversion. The GIL is let go of
// while converting.
py::tuple ConvertBytes(py::handle data, const ConvertOptions& options) {
    HeldBytes held(data, "data");
    const std::string_view bytes = held.View();
    BytesResult out(bytes.size() + bytes.size() / 8 + 64);
    ConvertResult result;
    {
        py::gil_scoped_release unlocked;
        ConversionState& state = ThreadState();
        try {
            result = ConvertBuffer(bytes, options, state, [&out](std::string_view piece) {
                out.Append(piece);
                return true;
            });
        } catch (...) {
            state = ConversionState();  // let go of what a failed call held
            throw;
        }
    }
    return py::make_tuple(out.Take(), NulOffsetOf(result.nulOffset));
}

py::tuple ToText(py::handle data, const py::kwargs& options) {
    return ConvertBytes(data, OptionsFrom(Direction::HtmlToText, options, true));
}

// The encoding a page is read in with to_utf8, and why: the first bytes of `data` looked at
// as the command line's --detect-charset looks at a file's.
py::tuple DetectCharsetOf(py::handle data, py::handle from, py::handle fallback) {
    const std::string fromLabel = from.is_none() ? "" : LabelOption(from, "from_charset", false);
    const std::string fallbackLabel = LabelOption(fallback, "fallback_charset", true);
    HeldBytes held(data, "data");
    CharsetChoice choice;
    {
        py::gil_scoped_release unlocked;
        choice = DetectCharset(held.View().substr(0, kCharsetHeadBytes), fromLabel, fallbackLabel);
    }
    return py::make_tuple(choice.name, choice.source);
}

// The main content of a page and what the page says of itself: its title (the first line of
// the main content), the text after it, its language and the encoding it was read in.
py::dict Extract(py::handle data, py::handle from, py::handle fallback) {
    ConvertOptions options;
    options.direction = Direction::HtmlToText;
    TurnOnMain(options.steps);
    if (!from.is_none()) options.steps.fromCharset = LabelOption(from, "from_charset", false);
    options.steps.fallbackCharset = LabelOption(fallback, "fallback_charset", true);
    HeldBytes held(data, "data");
    PageText page;
    {
        py::gil_scoped_release unlocked;
        ConversionState& state = ThreadState();
        try {
            page = ExtractPage(held.View(), options, state);
        } catch (...) {
            state = ConversionState();
            throw;
        }
    }
    py::dict result;
    const auto text = [](std::string_view bytes) {
        return py::reinterpret_steal<py::str>(
            PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace"));
    };
    result["title"] = text(page.title);
    result["text"] = text(page.Body());
    result["lang"] = text(page.lang);
    result["charset"] = py::make_tuple(page.charset.name, page.charset.source);
    return result;
}

py::tuple ToHtml(py::handle data, const py::kwargs& options) {
    ConvertOptions converted = OptionsFrom(Direction::TextToHtml, options, true);
    return ConvertBytes(data, converted);
}

// A path as the system takes it. The system reads a path up to its first NUL, so one that
// holds a NUL would name another file: it is refused as Python's own open() refuses it.
std::string PathBytes(py::handle path) {
    std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return bytes;
}

unsigned JobsOf(py::handle jobs) {
    if (PyBool_Check(jobs.ptr()) || !PyLong_Check(jobs.ptr())) {
        throw py::type_error("jobs must be an int, not " + TypeName(jobs));
    }
    int overflow = 0;
    const long long count = PyLong_AsLongLongAndOverflow(jobs.ptr(), &overflow);
    if (count == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
    if (overflow != 0 || count < 0 || count > 9999) {
        throw py::value_error("jobs must be 0 (the number of cores) to 9999, not " +
                              (overflow != 0 ? "a number beyond 64 bits" : std::to_string(count)));
    }
    return static_cast<unsigned>(count);
}

// A source of convert_batch: a pair of a path and the folder below the output folder its
// result goes into; or, for a file list_tree listed, that pair followed by the folder walked
// and what the walk saw (inode, size and the file a link led to, as list_tree gives them).
// The device is not compared: workers on other machines number one shared file system's
// devices their own way.
batch::BatchSource SourceOf(py::handle file) {
    const auto entry = file.cast<py::tuple>();
    batch::BatchSource source{PathBytes(entry[0]), entry[1].cast<std::string>()};
    if (entry.size() == 6) {
        source.tree = PathBytes(entry[2]);
        platform::TreeFile& listed = source.listed;
        listed.path = source.path;
        listed.folder = platform::FolderOf(source.path);
        listed.entry = platform::NameOf(source.path);
        listed.relativeFolder = source.subfolder;
        listed.inode = entry[3].cast<std::uint64_t>();
        listed.size = entry[4].cast<std::uint64_t>();
        listed.linkTarget = entry[5].cast<std::string>();
    }
    return source;
}

// How often a run of many files looks at Python's signals while it waits for its workers.
constexpr std::chrono::milliseconds kSignalPoll{100};

// Keeps the signals a process is sent away from the calling thread and the threads it starts:
// they go to a thread that Python reads them on, and no read of a worker is interrupted. The
// signals of faults stay, so that a crash is reported as such.
void BlockProcessSignals() {
    sigset_t signals;
    sigfillset(&signals);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
        sigdelset(&signals, fault);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// batch::ConvertEach on a thread of its own, its workers started from there. Meanwhile the
// calling thread lets go of the GIL, takes it back every kSignalPoll and has Python handle
// the signals that came (PyErr_CheckSignals). When a handler raises, as Ctrl-C's does with
// KeyboardInterrupt, the run is stopped: the files being converted are finished, which keeps
// their results, and no more are started; the handler's error is raised once the workers have
// ended. A run of one file, which has nothing to stop between, runs on the calling thread.
std::vector<batch::SourceOutcome> ConvertEachStoppably(const batch::BatchRequest& request) {
    if (request.sources.size() <= 1) {
        const py::gil_scoped_release unlocked;
        return batch::ConvertEach(request);
    }
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;
    std::vector<batch::SourceOutcome> outcomes;
    std::exception_ptr failure;
    std::jthread run([&] {
        BlockProcessSignals();
        try {
            outcomes = batch::ConvertEach(request, &stop);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        over = true;
        ended.notify_one();
    });
    bool interrupted = false;
    for (;;) {
        {
            const py::gil_scoped_release unlocked;
            std::unique_lock lock(mutex);
            if (interrupted) {
                ended.wait(lock, [&over] { return over; });
            } else {
                ended.wait_for(lock, kSignalPoll, [&over] { return over; });
            }
            if (over) break;
        }
        if (PyErr_CheckSignals() != 0) {
            interrupted = true;
            stop = true;
        }
    }
    run.join();
    if (interrupted) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
    return outcomes;
}

// The command line's run over `files` (pairs of a path and the folder below `output` its
// result goes into). Each outcome is the result's path (bytes), or a tuple of the error
// number, the reason and the path it is about; with `noClobber` (-n), a result that existed
// and was left alone is a tuple of its path alone. With `nulOffsets`, the outcome of a file whose
// text ended at a NUL is a pair of the result's path and the NUL's offset instead.
py::list ConvertBatch(const py::list& files, py::handle output, py::handle jobs,
                      const std::string& to, const py::dict& options, bool nulOffsets,
                      py::handle noClobber) {
    batch::BatchRequest request;
    const ConvertOptions converted = OptionsFrom(DirectionOf(to), options, false);
    request.direction = converted.direction;
    request.caption = converted.caption;
    request.charset = converted.charset;
    request.steps = converted.steps;
    request.jobs = JobsOf(jobs);
    request.noClobber = FlagOption(noClobber, "no_clobber");
    if (!output.is_none()) request.output = PathBytes(output);
    request.sources.reserve(files.size());
    for (py::handle file : files) request.sources.push_back(SourceOf(file));
    const std::vector<batch::SourceOutcome> outcomes = ConvertEachStoppably(request);
    py::list result;
    for (const batch::SourceOutcome& outcome : outcomes) {
        if (outcome.failure) {
            result.append(py::make_tuple(outcome.failure->errorNumber, outcome.failure->reason,
                                         py::bytes(outcome.failure->path)));
        } else if (outcome.kept) {
            result.append(py::make_tuple(py::bytes(outcome.target)));
        } else if (nulOffsets && outcome.nulOffset) {
            result.append(py::make_tuple(py::bytes(outcome.target), *outcome.nulOffset));
        } else {
            result.append(py::bytes(outcome.target));
        }
    }
    return result;
}

// The files below `root` that the command line's -r lists for the direction: tuples of the
// path, the folder below the root (both bytes), the inode and size the walk saw and, for a
// link, the file it leads to (bytes, empty for a file); and the entries that could not be read,
// entered or followed as tuples of the path, the error number (0 when none fits) and the
// reason. Raises OSError when the root cannot be read.
py::tuple ListTree(py::handle root, const std::string& to) {
    const std::string rootPath = PathBytes(root);
    const Direction direction = DirectionOf(to);
    platform::TreeListing listing;
    int error = 0;
    {
        py::gil_scoped_release unlocked;
        try {
            listing = batch::ListSources(rootPath, direction);
        } catch (const std::system_error& e) {
            error = e.code().value();
        }
    }
    if (error != 0) {
        errno = error;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, root.ptr());
        throw py::error_already_set();
    }
    py::list files;
    for (const platform::TreeFile& f : listing.files) {
        files.append(py::make_tuple(py::bytes(f.path), py::bytes(f.relativeFolder), f.inode, f.size,
                                    py::bytes(f.linkTarget)));
    }
    py::list errors;
    for (const platform::TreeError& e : listing.errors) {
        const std::string reason = e.reason.empty() ? std::strerror(e.errorNumber) : e.reason;
        errors.append(py::make_tuple(py::bytes(e.path), e.errorNumber, py::str(reason)));
    }
    return py::make_tuple(files, errors);
}

}  // namespace
}  // namespace lineshift::python

PYBIND11_MODULE(_core, m) {
    using namespace lineshift::python;
    m.doc() = "The conversion core of lineshift; use the module \"lineshift\".";
    m.attr("DEFAULT_CAPTION") = lineshift::build::kCaption;
    m.attr("VERSION") = lineshift::build::kVersion;
    m.def("to_text", &ToText, py::arg("data"),
          "HTML bytes to text bytes, and the offset of the NUL they ended at (None when they "
          "did not); see lineshift.to_text.");
    m.def("detect_charset", &DetectCharsetOf, py::arg("data"), py::kw_only(),
          py::arg("from_charset") = py::none(), py::arg("fallback_charset") = "auto",
          "The encoding to_text(to_utf8=True) reads a page in; see lineshift.detect_charset.");
    m.def("extract", &Extract, py::arg("data"), py::kw_only(), py::arg("from_charset") = py::none(),
          py::arg("fallback_charset") = "auto",
          "A page's main content, title, language and encoding; see lineshift.extract.");
    m.def("to_html", &ToHtml, py::arg("data"),
          "Text bytes to a page, and the offset of the NUL the text ended at (None when it did "
          "not); see lineshift.to_html.");
    m.def("convert_batch", &ConvertBatch, py::arg("files"), py::arg("output"), py::arg("jobs"),
          py::arg("to"), py::arg("options"), py::kw_only(), py::arg("nul_offsets") = false,
          py::arg("no_clobber") = false,
          "The command line's run over (path, subfolder) pairs; see lineshift.convert_files.");
    m.def(
        "target_name",
        [](const py::bytes& entry, const std::string& to) {
            return py::bytes(lineshift::TargetName(std::string_view(entry), DirectionOf(to)));
        },
        py::arg("entry"), py::arg("to"), "The name of a file's result.");
    m.def("list_tree", &ListTree, py::arg("root"), py::arg("to"),
          "The files below a folder that the command line's -r converts.");
    BindWarc(m);
}

#include "cli/cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <iostream>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch/execute.h"
#include "batch/leftovers.h"
#include "batch/plan.h"
#include "batch/quote.h"
#include "batch/report.h"
#include "batch/request.h"
#include "build_info.h"
#include "cli/options.h"
#include "convert/charset.h"
#include "convert/run.h"
#include "convert/stream.h"
#include "platform/block_reader.h"
#include "warc/convert_warc.h"

namespace lineshift::cli {
namespace {

// The error number of a failed read of standard input, 0 when it was read to its end.
int ReadError(const Streams& s) {
    const int error = s.inErrorNumber ? s.inErrorNumber() : 0;
    return error != 0 ? error : s.in.bad() ? EIO : 0;
}

// Shows how far the run has come, one line rewritten in place.
class Progress {
public:
    Progress(std::ostream* out, size_t total) : m_out(out), m_total(total) {}

    void Done(const batch::Job& job) {
        if (!m_out) return;
        try {
            std::lock_guard lock(m_mutex);
            ++m_done;
            *m_out << "\r\033[K Convert: " << batch::QuoteName(job.entry) << "  "
                   << (m_done * 100 / m_total) << "%" << std::flush;
        } catch (...) {
            // Progress is only shown; the conversion goes on.
        }
    }

    void Finish() {
        if (m_out && m_total > 0) *m_out << "\r\033[K" << std::flush;
    }

private:
    std::ostream* m_out;
    size_t m_total;
    std::mutex m_mutex;
    size_t m_done = 0;
};

// Converts standard input to standard output as it comes. `written` is false when standard
// output could not be written.
ConvertResult ConvertStandardInput(const Options& opts, Streams& s) {
    const ConvertOptions options =
        OptionsFor(opts.direction, "-", opts.caption, opts.charset, opts.steps);
    ConversionState state;
    ConvertResult result = ConvertStream(s.in, options, state, [&s](std::string_view bytes) {
        s.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(s.out);
    });
    result.written = result.written && static_cast<bool>(s.out.flush());
    return result;
}

// The first bytes of `file` ("-": standard input), as many as the choice of encoding reads.
// Returns 0, or the system's error number when the file cannot be read.
int ReadHead(const std::string& file, Streams& s, std::string& head) {
    head.clear();
    if (file == "-") {
        head.resize(kCharsetHeadBytes);
        s.in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<size_t>(s.in.gcount()));
        return ReadError(s);
    }
    // The head is read as the conversion reads it with --to-utf8: NUL bytes included.
    platform::BlockReader reader;
    if (!reader.Open(file)) return reader.ErrorNumber();
    reader.SetCutAtNul(false);
    std::string buffer;
    std::string_view block;
    while (head.size() < kCharsetHeadBytes &&
           reader.Next(buffer, kCharsetHeadBytes - head.size(), block)) {
        head.append(block);
    }
    return reader.ErrorNumber();
}

// Prints the encoding each file would be read in; converts nothing.
int DetectCharsets(const Options& opts, Streams& s) {
    bool failed = false;
    std::string head;
    for (const std::string& file : opts.files) {
        if (const int error = ReadHead(file, s, head)) {
            failed = true;
            batch::Report(s.err, file, batch::Reason(error));
            continue;
        }
        const CharsetChoice choice = DetectCharset(
            head, opts.steps.fromCharset, opts.steps.fallbackCharset, opts.steps.mainContent);
        s.out << batch::QuoteName(file) << ": " << choice.name << " (" << choice.source << ")\n";
    }
    return failed ? 1 : 0;
}

// Converts standard input after the files; true when it failed.
bool ConvertStandardInputReported(const Options& opts, Streams& s) {
    try {
        // A failure of standard output is reported once, when it is closed.
        const ConvertResult result = ConvertStandardInput(opts, s);
        if (result.nulOffset) batch::Report(s.err, "-", batch::NulReason(*result.nulOffset));
        if (result.wholePage) {
            batch::Report(s.err, "-", batch::WholePageReason(opts.steps.mainMaxSize));
        }
        if (const int error = ReadError(s)) {
            batch::Report(s.err, "-", batch::Reason(error));
            return true;
        }
        return false;
    } catch (...) {
        batch::Job job{"", "", "-"};
        job.target.shown = "-";
        const batch::FileFailure f = batch::FailureOf(job, std::current_exception());
        batch::Report(s.err, f.path, f.reason);
        return true;
    }
}

// The run over the files the options name; standard input ("-") is the command line's own.
batch::BatchRequest RequestFor(const Options& opts) {
    batch::BatchRequest request;
    for (const std::string& file : opts.files) {
        if (file != "-") request.sources.push_back({file});
    }
    request.output = opts.output;
    request.direction = opts.direction;
    request.caption = opts.caption;
    request.charset = opts.charset;
    request.steps = opts.steps;
    request.jobs = opts.jobs;
    request.recursive = opts.recursive;
    request.noClobber = opts.noClobber;
    return request;
}

// Where the text of the web archive `file` goes: beside it, or into the output folder.
std::string WarcTarget(const Options& opts, const std::string& file) {
    const size_t slash = file.rfind('/');
    const std::string name = warc::TextFileName(
        slash == std::string::npos ? file : file.substr(slash + 1), opts.warcFormat);
    if (opts.output) {
        return *opts.output + (opts.output->ends_with('/') ? "" : "/") + name;
    }
    return slash == std::string::npos ? name : file.substr(0, slash + 1) + name;
}

// Converts one web archive; its messages go to `err`. True when something failed or a record
// was skipped.
bool ConvertWarcFile(const Options& opts, const std::string& file, std::ostream& err) {
    const std::string target = WarcTarget(opts, file);
    struct stat st {};
    if (opts.noClobber && ::stat(target.c_str(), &st) == 0) {
        batch::Report(err, target, "exists; not replaced");
        return false;
    }
    warc::WarcConversion conversion;
    conversion.format = opts.warcFormat;
    conversion.steps = opts.steps;
    conversion.software = std::string(kProgram) + " " + build::kVersion;
    conversion.mode = opts.steps.mainContent ? "--main" : "--readable";
    const warc::WarcOutcome outcome = warc::ConvertWarc(file, target, conversion);
    for (const warc::Problem& problem : outcome.problems) {
        batch::Report(err, file, warc::ProblemText(problem));
    }
    if (outcome.errorNumber != 0) {
        batch::Report(err, outcome.sourceFailed ? file : target,
                      batch::Reason(outcome.errorNumber));
    }
    return outcome.errorNumber != 0 || !outcome.problems.empty();
}

// Converts the web archives the options name, a file per worker at a time. Returns the exit
// status.
int ConvertWarcFiles(const Options& opts, Streams& s) {
    if (!batch::CheckOutputFolder(opts.output, s.err)) return 1;
    const size_t cores = std::max(1U, std::thread::hardware_concurrency());
    const size_t workers = std::min<size_t>(opts.files.size(), opts.jobs > 0 ? opts.jobs : cores);
    std::atomic<size_t> next = 0;
    std::atomic<bool> failed = false;
    std::mutex errMutex;
    const auto work = [&] {
        for (size_t i; (i = next++) < opts.files.size();) {
            std::ostringstream messages;
            bool fileFailed = true;
            try {
                fileFailed = ConvertWarcFile(opts, opts.files[i], messages);
            } catch (const std::bad_alloc&) {
                batch::Report(messages, opts.files[i], batch::Reason(ENOMEM));
            } catch (const std::exception& e) {
                batch::Report(messages, opts.files[i], e.what());
            }
            if (fileFailed) failed = true;
            const std::lock_guard lock(errMutex);
            s.err << messages.str() << std::flush;
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    return failed ? 1 : 0;
}

// Converts the files and standard input the options name. Returns the exit status.
int ConvertNamed(const Options& opts, Streams& s) {
    if (!batch::CheckOutputFolder(opts.output, s.err)) return 1;
    const batch::BatchRequest request = RequestFor(opts);
    const batch::Plan plan = batch::MakePlan(request);
    batch::ReportPlan(plan, s.err);
    batch::RemoveLeftovers(batch::ResultFolders(plan));
    Progress shown(s.errIsTerminal && !opts.quiet ? &s.err : nullptr, plan.jobs.size());
    const batch::Outcomes outcomes =
        batch::Execute(request, plan, [&shown](const batch::Job& job) { shown.Done(job); });
    shown.Finish();
    bool failed = !plan.problems.empty();
    if (batch::ReportOutcomes(plan, outcomes, s.err)) failed = true;
    const bool stdinUsed = std::find(opts.files.begin(), opts.files.end(), "-") != opts.files.end();
    if (stdinUsed && ConvertStandardInputReported(opts, s)) failed = true;
    return failed ? 1 : 0;
}

int RunCommand(const std::vector<std::string>& args, Streams& s) {
    Options opts;
    try {
        opts = ParseOptions(args);
    } catch (const UsageError& e) {
        s.err << kProgram << ": " << e.message << "\n"
              << "Try 'lineshift-cli --help' for more information.\n";
        return 2;
    }
    if (opts.help) {
        s.out << HelpText();
        return 0;
    }
    if (opts.version) {
        s.out << "lineshift-cli (" << build::kProductName << ") " << build::kVersion << "\n";
        s.out << "License " << build::kLicense
              << ": see the LICENSE file that comes with the program.\n";
        return 0;
    }
    if (opts.detectCharset) return DetectCharsets(opts, s);
    if (opts.warc) return ConvertWarcFiles(opts, s);
    return ConvertNamed(opts, s);
}

// Standard output is written out and closed before the run ends, and a failure of either
// is a failure of the run. A closed pipe is the reader's choice: no message.
int FinishOutput(Streams& s, int status) {
    int error = 0;
    if (s.closeOut) {
        error = s.closeOut();
    } else if (!s.out.flush()) {
        error = EIO;
    }
    if (error == 0) return status;
    if (error != EPIPE) batch::Report(s.err, "standard output", batch::Reason(error));
    return status == 0 ? 1 : status;
}

}  // namespace

int Run(const std::vector<std::string>& args, Streams s) {
    int status = 1;
    try {
        status = RunCommand(args, s);
    } catch (const std::bad_alloc&) {
        s.err << kProgram << ": " << batch::Reason(ENOMEM) << "\n";
    } catch (const std::exception& e) {
        s.err << kProgram << ": " << e.what() << "\n";
    }
    return FinishOutput(s, status);
}

}  // namespace lineshift::cli

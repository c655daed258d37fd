#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "convert/linelist.h"
#include "convert/steps.h"
#include "convert/stream.h"
#include "platform/fileio.h"

// Every allocation through operator new in this program is counted, so that a benchmark can
// tell how many a file costs once the buffers kept from file to file have grown.
namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

// Kept out of line: inlined, the compiler would see free() take what new gave.
[[gnu::noinline]] void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](size_t size) {
    return operator new(size);
}

[[gnu::noinline]] void* operator new(size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}

[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p) noexcept {
    operator delete(p);
}

[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

// The pages of the benchmark corpus (--corpus=DIR: DIR/plain/*.html, as bench/corpus.sh makes
// them), sorted by name; empty without the option.
std::string g_corpus;

struct Page {
    std::string path;
    std::string bytes;
};

const std::vector<Page>& CorpusPages() {
    static const std::vector<Page> pages = [] {
        std::vector<Page> found;
        const std::string folder = g_corpus + "/plain";
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) return found;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() < 5 || name.substr(name.size() - 5) != ".html") continue;
            found.push_back({folder + "/", {}});
            found.back().path += name;
        }
        ::closedir(dir);
        std::sort(found.begin(), found.end(),
                  [](const Page& a, const Page& b) { return a.path < b.path; });
        for (Page& page : found) {
            std::ifstream in(page.path, std::ios::binary);
            page.bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        return found;
    }();
    return pages;
}

size_t CorpusBytes() {
    size_t total = 0;
    for (const Page& page : CorpusPages()) total += page.bytes.size();
    return total;
}

std::uint64_t MinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_minflt);
}

// About `bytes` of ordinary page markup, one element per line.
std::string SamplePage(size_t bytes) {
    static const char* const kLines[] = {
        "<div class=\"section\" id=\"intro\">",
        "  <h2>Introduction<a class=\"headerlink\" href=\"#intro\" title=\"Link\">&para;</a></h2>",
        // One line of the page, written in two pieces.
        ("  <p>The <code class=\"literal\"><span class=\"pre\">open()</span></code> function "
         "returns a&nbsp;file object; see <a href=\"io.html#io.open\">io.open</a> for "
         "details.</p>"),
        "",
        "  <ul class=\"simple\"><li><p>first item</p></li><li><p>second &amp; last</p></li></ul>",
        "<script>var x = a < b && c > d;</script>",
        "</div>",
    };
    std::string page;
    while (page.size() < bytes) {
        for (const char* line : kLines) {
            page += line;
            page += "\r\n";
        }
    }
    return page;
}

// The streaming run over bytes in memory, in blocks of the run's size; the result goes to a
// sink that only counts it.
void RunStream(benchmark::State& state, const std::string& bytes, lineshift::Direction direction,
               lineshift::VectorWidth width = lineshift::ChosenWidth()) {
    lineshift::ConversionState conversion;
    conversion.Width = width;
    lineshift::ConvertOptions options;
    options.direction = direction;
    size_t written = 0;
    for (auto _ : state) {
        conversion.InsideTag = 0;
        lineshift::StreamConverter converter(options, conversion, [&written](std::string_view b) {
            written += b.size();
            return true;
        });
        for (size_t at = 0; at < bytes.size(); at += conversion.BlockSize) {
            converter.Feed(std::string_view(bytes).substr(at, conversion.BlockSize));
        }
        converter.Finish();
    }
    benchmark::DoNotOptimize(written);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_StripOrdinaryLines(benchmark::State& state) {
    RunStream(state, SamplePage(8 << 20), lineshift::Direction::HtmlToText);
}

void BM_StripOneLine5MB(benchmark::State& state) {
    std::string page = SamplePage(5 << 20);
    for (char& c : page) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    RunStream(state, page, lineshift::Direction::HtmlToText);
}

void BM_StripEmptyLines(benchmark::State& state) {
    RunStream(state, std::string(8 << 20, '\n'), lineshift::Direction::HtmlToText);
}

void BM_PageOrdinaryLines(benchmark::State& state) {
    RunStream(state, SamplePage(8 << 20), lineshift::Direction::TextToHtml);
}

void BM_PageEmptyLines(benchmark::State& state) {
    RunStream(state, std::string(8 << 20, '\n'), lineshift::Direction::TextToHtml);
}

// The whole-file line list, kept for the tests' whole-file runs.
void BM_SplitAndJoin(benchmark::State& state) {
    const std::string bytes = SamplePage(8 << 20);
    for (auto _ : state) {
        lineshift::LineList lines;
        lineshift::SplitLines(std::string(bytes), lines);
        benchmark::DoNotOptimize(lineshift::JoinLines(lines));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The corpus pages converted in memory one after another, each from outside any tag, with one
// state kept from page to page, as a worker converts its files.
void RunCorpusPages(benchmark::State& state, const lineshift::ConvertOptions& options,
                    lineshift::VectorWidth width) {
    lineshift::ConversionState conversion;
    conversion.Width = width;
    size_t written = 0;
    const lineshift::ByteSink sink = [&written](std::string_view b) {
        written += b.size();
        return true;
    };
    for (auto _ : state) {
        for (const Page& page : CorpusPages()) {
            lineshift::ConvertBuffer(page.bytes, options, conversion, sink);
        }
    }
    benchmark::DoNotOptimize(written);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}

lineshift::ConvertOptions CorpusOptions(bool readable) {
    lineshift::ConvertOptions options;
    if (readable) lineshift::TurnOnReadable(options.steps);
    return options;
}

// Files in the steady state: every corpus page converted from its file into a new file of a
// folder of its own, one after another with one state, as a worker of `lineshift-cli -j 1`
// does. A first pass outside the timing lets the kept buffers grow; the counters are then
// the page faults (getrusage's minor faults) and the allocations (operator new) per file.
void RunCorpusFiles(benchmark::State& state, bool readable) {
    const std::vector<Page>& pages = CorpusPages();
    char folderName[] = "/tmp/lineshift-bench-XXXXXX";
    if (::mkdtemp(folderName) == nullptr || pages.empty()) {
        state.SkipWithError("no folder for the results, or no pages");
        return;
    }
    const std::string folder = folderName;
    lineshift::ConversionState conversion;
    conversion.Folders = std::make_shared<lineshift::platform::FolderCache>();
    const lineshift::ConvertOptions base = CorpusOptions(readable);
    std::vector<std::string> targets;
    for (size_t i = 0; i < pages.size(); ++i) {
        targets.push_back(folder + "/" + std::to_string(i) + ".txt");
    }
    auto pass = [&] {
        for (size_t i = 0; i < pages.size(); ++i) {
            lineshift::ConvertFile(pages[i].path, targets[i], base, conversion);
        }
    };
    pass();
    std::uint64_t faults = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t faultsBefore = MinorFaults();
        const std::uint64_t allocationsBefore = g_allocations.load();
        pass();
        allocations += g_allocations.load() - allocationsBefore;
        faults += MinorFaults() - faultsBefore;
    }
    const double files = static_cast<double>(state.iterations() * pages.size());
    state.counters["faults/file"] = static_cast<double>(faults) / files;
    state.counters["allocations/file"] = static_cast<double>(allocations) / files;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
    for (const std::string& target : targets) std::remove(target.c_str());
    ::rmdir(folder.c_str());
}

// The corpus rows, when --corpus names one.
void RegisterCorpus() {
    if (g_corpus.empty()) return;
    // Read before any row is timed.
    if (CorpusPages().empty()) return;
    for (lineshift::VectorWidth width : lineshift::SupportedWidths()) {
        const std::string name(lineshift::WidthName(width));
        benchmark::RegisterBenchmark(("BM_StripCorpusPages/" + name).c_str(),
                                     [width](benchmark::State& state) {
                                         RunCorpusPages(state, CorpusOptions(false), width);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_ReadableCorpusPages", [](benchmark::State& state) {
        RunCorpusPages(state, CorpusOptions(true), lineshift::ChosenWidth());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_StripCorpusFiles", [](benchmark::State& state) {
        RunCorpusFiles(state, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ReadableCorpusFiles", [](benchmark::State& state) {
        RunCorpusFiles(state, true);
    })->Unit(benchmark::kMillisecond);
}

// The same runs in each vector width the processor has, to compare them within one run.
void RegisterWidths() {
    for (lineshift::VectorWidth width : lineshift::SupportedWidths()) {
        const std::string name(lineshift::WidthName(width));
        benchmark::RegisterBenchmark(("BM_StripOrdinaryLines/" + name).c_str(),
                                     [width](benchmark::State& state) {
                                         RunStream(state, SamplePage(8 << 20),
                                                   lineshift::Direction::HtmlToText, width);
                                     })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_PageOrdinaryLines/" + name).c_str(),
                                     [width](benchmark::State& state) {
                                         RunStream(state, SamplePage(8 << 20),
                                                   lineshift::Direction::TextToHtml, width);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

BENCHMARK(BM_StripOrdinaryLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripOneLine5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripEmptyLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOrdinaryLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageEmptyLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitAndJoin)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // --corpus=DIR adds the rows of the benchmark corpus's own pages.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--corpus=")) {
            g_corpus = arg.substr(9);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    RegisterWidths();
    RegisterCorpus();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

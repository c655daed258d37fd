#include <benchmark/benchmark.h>

#include <string>

#include "convert/linelist.h"
#include "convert/strip.h"

namespace {

// About `bytes` of ordinary page markup, one element per line.
std::string SamplePage(size_t bytes) {
    static const char* const kLines[] = {
        "<div class=\"section\" id=\"intro\">",
        "  <h2>Introduction<a class=\"headerlink\" href=\"#intro\" title=\"Link\">&para;</a></h2>",
        "  <p>The <code class=\"literal\"><span class=\"pre\">open()</span></code> function "
        "returns "
        "a&nbsp;file object; see <a href=\"io.html#io.open\">io.open</a> for details.</p>",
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

void RunStrip(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        state.PauseTiming();
        lineshift::LineList lines;
        lineshift::SplitLines(std::string(bytes), lines);
        state.ResumeTiming();
        int inside = 0;
        lineshift::ConvertHtmlToText(lines, inside);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_StripOrdinaryLines(benchmark::State& state) {
    RunStrip(state, SamplePage(8 << 20));
}

void BM_StripOneLine5MB(benchmark::State& state) {
    std::string page = SamplePage(5 << 20);
    for (char& c : page) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    RunStrip(state, page);
}

void BM_SplitAndJoin(benchmark::State& state) {
    const std::string bytes = SamplePage(8 << 20);
    for (auto _ : state) {
        lineshift::LineList lines;
        lineshift::SplitLines(std::string(bytes), lines);
        benchmark::DoNotOptimize(lineshift::JoinLines(lines));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK(BM_StripOrdinaryLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripOneLine5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitAndJoin)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

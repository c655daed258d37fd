#include <string>

#include <benchmark/benchmark.h>

#include "convert/linelist.h"
#include "convert/stream.h"

namespace {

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
    RegisterWidths();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/*
 * Collects figure definitions in a process-wide list, then BenchMain runs the selected benchmarks
 * through a reporter that records each successful run under its full name. Each figure then looks
 * up its two runs and prints the value, the baseline and their ratio. BenchFigure and
 * FrameBaseline must therefore be called before BenchMain. The exit code is 1 when any figure
 * lacks a run.
 */
#include "bench/bench_support.h"
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <map>
#include <vector>

namespace {
struct Figure {
    std::string name, value, baseline, unit;
};

std::vector<Figure>& figures() {
    static std::vector<Figure> f;
    return f;
}

struct Measured {
    double seconds = 0;  // real time per iteration
    std::map<std::string, double> counters;
};

// Collects every run while still printing the library's own console table to stderr.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Measured> results;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            // Failed or skipped runs are left out, so a figure that needs one is reported as
            // missing.
            if (r.error_occurred) continue;
            Measured m;
            // The adjusted time is in the run's own unit, and dividing by that unit's multiplier
            // gives seconds. For example, 250 in ms becomes 0.25 s.
            m.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            for (const auto& [k, c] : r.counters) m.counters[k] = c.value;
            // A later run with the same name replaces an earlier one.
            results[r.benchmark_name()] = m;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Unrecognised units get 1, meaning plain seconds.
double scale(const std::string& unit) {
    if (unit == "ns") return 1e9;
    if (unit == "us") return 1e6;
    if (unit == "ms") return 1e3;
    return 1.0;
}
bool isTime(const std::string& u) { return u == "ns" || u == "us" || u == "ms" || u == "s"; }
}  // namespace

void BenchFigure(const std::string& name, const std::string& valueBench, const std::string& baselineBench,
                 const std::string& unit) {
    figures().push_back({name, valueBench, baselineBench, unit});
}

std::string FrameBaseline() {
    // The static initializer registers the benchmark only on the first call, so repeated calls do
    // not add duplicates.
    static const bool registered = [] {
        benchmark::RegisterBenchmark("BM_Frame", [](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
            state.counters["stall_ms"] = 16.0;
        })->Iterations(1);
        return true;
    }();
    (void)registered;
    // The name Google Benchmark gives a benchmark registered with Iterations(1).
    return "BM_Frame/iterations:1";
}

int BenchMain(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    collector.SetOutputStream(&std::cerr);
    collector.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    int missing = 0;
    for (const auto& f : figures()) {
        auto v = collector.results.find(f.value);
        auto b = collector.results.find(f.baseline);
        if (v == collector.results.end() || b == collector.results.end()) {
            std::fprintf(stderr, "bench: figure %s lacks %s or %s\n", f.name.c_str(), f.value.c_str(),
                         f.baseline.c_str());
            ++missing;
            continue;
        }
        double value, base;
        if (isTime(f.unit)) {
            value = v->second.seconds * scale(f.unit);
            base = b->second.seconds * scale(f.unit);
        } else {
            // operator[] yields 0 for a counter the run did not set, and the ratio below then
            // prints 0 when the baseline is 0.
            value = v->second.counters[f.unit];
            base = b->second.counters[f.unit];
        }
        std::printf("BENCH %s value=%.6g %s baseline=%.6g %s ratio=%.4g\n", f.name.c_str(), value, f.unit.c_str(),
                    base, f.unit.c_str(), base != 0 ? value / base : 0.0);
    }
    std::fflush(stdout);
    return missing == 0 ? 0 : 1;
}

void KeepLargeAllocations() {
    // 64 MiB and 256 MiB. Blocks below 64 MiB come from the heap instead of separate mappings, and
    // free memory at the heap top is returned only past 256 MiB.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

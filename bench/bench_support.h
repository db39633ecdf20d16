#pragma once
// Runs the Google Benchmark functions of one program and prints one line per figure:
//   BENCH <name> value=<v> <unit> baseline=<b> <unit> ratio=<v/b>
// A figure pairs two benchmarks of the same run (the value and its baseline) by name.
#include <benchmark/benchmark.h>
#include <string>

// valueBench and baselineBench are benchmark names as registered (with their /args).
// Times are real time per iteration in the given unit ("ns", "us", "ms", "s"); unit "bytes"
// and others read the counter of that name from each benchmark instead.
void BenchFigure(const std::string& name, const std::string& valueBench, const std::string& baselineBench,
                 const std::string& unit = "us");

int BenchMain(int argc, char** argv);

// The baseline of the event-loop stall figures, one frame at 60 Hz, registered once; returns
// its benchmark name for BenchFigure.
std::string FrameBaseline();

// Keeps the memory of large runs with the process. By default the C library gives megabytes
// back to the system after every iteration and faults them in again on the next, while a
// small run keeps reusing its memory: a ratio of the two would measure that, not the work.
void KeepLargeAllocations();

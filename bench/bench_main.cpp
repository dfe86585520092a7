// The benchmark program's entry point (Google Benchmark's own main: filters, repetitions, JSON output).
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();

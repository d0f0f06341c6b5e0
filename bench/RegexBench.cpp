// Matching cost of hand-built graphs for ".*x" and "\d+" over growing subjects:
// single-character quantifiers walk positions, so the cost grows linearly.

#include "GraphBuilder.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using regextest::NarrowGraph;

// Searches ".*x" in a subject of state.range(0) bytes.
void searchDotStarX(benchmark::State& state, const std::string& subject)
{
    NarrowGraph graph;
    graph.finish(graph.sequence({graph.greedy(graph.dot(), 0), graph.chars("x")}));
    auto matcher = graph.newMatcher(subject);
    for (auto _ : state)
        benchmark::DoNotOptimize(matcher->findFirst());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void dotStarX(benchmark::State& state)
{
    searchDotStarX(state, std::string(static_cast<std::size_t>(state.range(0)) - 1, 'a') + "x");
}

// The greedy ".*" runs to the end and gives characters back to an x at the start.
void dotStarXBacktracking(benchmark::State& state)
{
    searchDotStarX(state, "x" + std::string(static_cast<std::size_t>(state.range(0)) - 1, 'a'));
}

void digitsPlus(benchmark::State& state)
{
    NarrowGraph graph;
    graph.finish(graph.greedy(graph.digit(), 1));
    const std::string subject(static_cast<std::size_t>(state.range(0)), '5');
    auto matcher = graph.newMatcher(subject);
    for (auto _ : state)
        benchmark::DoNotOptimize(matcher->matches());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(dotStarX)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(dotStarXBacktracking)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(digitsPlus)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();

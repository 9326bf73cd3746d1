// Reading the game's JSON files: the checked reader (depth limit, float range, positions in
// errors) against the library's own parser, on the largest scene and the largest level.
//
//   build/release/bench/json_parse
#include "platform/runtime/json_text.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string file(const char* rel) {
    return kerbside::read_text_file(std::string(KERBSIDE_SOURCE_DIR) + "/assets/" + rel, rel);
}

void checked(benchmark::State& state, const char* rel) {
    std::string text = file(rel);
    for (auto _ : state)
        benchmark::DoNotOptimize(kerbside::parse_json_text(text, rel));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void library(benchmark::State& state, const char* rel) {
    std::string text = file(rel);
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text, nullptr, true, true));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(checked, scene_2ndMode, "scenes/2ndMode.json");
BENCHMARK_CAPTURE(library, scene_2ndMode, "scenes/2ndMode.json");
BENCHMARK_CAPTURE(checked, level_lesson_5, "levels/lesson_5.json");
BENCHMARK_CAPTURE(library, level_lesson_5, "levels/lesson_5.json");

} // namespace

BENCHMARK_MAIN();

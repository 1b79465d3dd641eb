// Benchmarks of the chart pipeline: `info` over a library of songs, against the digest of
// the same files (reading and hashing every byte is the floor), and the heaviest chart from
// its file to its final stream.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chart/chart_loading.hpp"
#include "chart/scroll_alignment.hpp"
#include "chart/song_header.hpp"
#include "chart/tool/chart_tool.hpp"
#include "chart_generator.hpp"
#include "engine/core/md5.hpp"

namespace {

constexpr int library_songs = 1000;

// The library is written once per folder and reused; set PELLOMIRA_CHART_BENCH_DIR to keep
// it somewhere else (for comparing with md5sum over the same files).
const std::vector<std::string>& library() {
  static const std::vector<std::string> paths = [] {
    const char* dir = std::getenv("PELLOMIRA_CHART_BENCH_DIR");
    const std::filesystem::path folder =
        dir ? dir : std::filesystem::temp_directory_path() / "pellomira-chart-bench-library";
    std::filesystem::create_directories(folder);
    std::vector<std::string> written;
    for (int k = 0; k < library_songs; ++k) {
      const auto path = folder / ("song" + std::to_string(k) + ".ssc");
      if (!std::filesystem::exists(path)) {
        // The last chart overshoots the target by up to 40 KB: files of 100 to 300 KB.
        const std::size_t size = 100'000 + (static_cast<std::size_t>(k) * 7919) % 160'000;
        std::ofstream(path, std::ios::binary) << chart::bench::generate_song(k, size);
      }
      written.push_back(path.string());
    }
    return written;
  }();
  return paths;
}

std::int64_t library_bytes() {
  std::int64_t total = 0;
  for (const auto& path : library()) total += std::filesystem::file_size(path);
  return total;
}

void BM_InfoLibrary(benchmark::State& state) {
  const auto& paths = library();
  for (auto _ : state) {
    for (const auto& path : paths) {
      std::ostringstream out, err;
      if (chart::tool::run_chart_tool({"info", path}, out, err) != 0) state.SkipWithError("info failed");
      benchmark::DoNotOptimize(out.str().size());
    }
  }
  state.counters["files_per_second"] =
      benchmark::Counter(static_cast<double>(paths.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(state.iterations() * library_bytes());
}
BENCHMARK(BM_InfoLibrary)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_DigestLibrary(benchmark::State& state) {
  const auto& paths = library();
  for (auto _ : state) {
    for (const auto& path : paths) benchmark::DoNotOptimize(engine::md5_file(path));
  }
  state.counters["files_per_second"] =
      benchmark::Counter(static_cast<double>(paths.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(state.iterations() * library_bytes());
}
BENCHMARK(BM_DigestLibrary)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_HeaviestChartToFinalStream(benchmark::State& state) {
  const std::string file = chart::bench::generate_heavy_chart(1, 2000, 400);
  const chart::SongHeader song = chart::read_song_header(file, "heavy.ssc", "");
  std::size_t scans = 0, lines = 0;
  for (auto _ : state) {
    chart::LoadedChart loaded = chart::load_chart(file, song.double_locators.at(0), 2);
    const chart::AlignedStream aligned = chart::align_scrolls(std::move(loaded.raw_stream), loaded.lists.scrolls);
    if (!aligned.refusal.empty()) state.SkipWithError(aligned.refusal.c_str());
    scans = aligned.scans;
    lines = aligned.stream.lines.size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["scans"] = static_cast<double>(scans);
  state.counters["stream_lines"] = static_cast<double>(lines);
  state.counters["file_kb"] = static_cast<double>(file.size()) / 1024;
}
BENCHMARK(BM_HeaviestChartToFinalStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

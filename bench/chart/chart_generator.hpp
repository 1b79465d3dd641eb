#pragma once
// Realistic .ssc files for the benchmarks, made on the spot from a seed instead of being
// kept as megabytes of blobs: CR LF line ends, a UTF-8 header, mixed steps types, measures
// of 4 to 192 rows with holds and measure comments, song and chart timing.
#include <cstddef>
#include <cstdint>
#include <string>

namespace chart::bench {

// A song of several charts (single, double and one other steps type) of about
// `target_bytes`.
std::string generate_song(std::uint32_t seed, std::size_t target_bytes);

// The heaviest chart the game meets: one pump-double chart of `measures` measures with
// bursts of 192nd notes, and `scroll_changes` scroll changes that all fall between rows,
// so that every one of them needs its measure refined.
std::string generate_heavy_chart(std::uint32_t seed, int measures, int scroll_changes);

}  // namespace chart::bench

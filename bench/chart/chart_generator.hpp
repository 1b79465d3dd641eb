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

// Songs in the shapes players' collections have beside our own: timing lists with several
// entries on a line, co-op and lift letters, keysounds and trailing comments in rows, hold
// tails with no head, older .sm files (with pump charts, or with dance charts only).
enum class SongShape { one_line_lists, coop_letters, lone_tails, sm_pump, sm_dance_only, ssc_dance_only };
inline constexpr SongShape song_shapes[] = {SongShape::one_line_lists, SongShape::coop_letters,
                                            SongShape::lone_tails,     SongShape::sm_pump,
                                            SongShape::sm_dance_only,  SongShape::ssc_dance_only};
struct ShapedSong {
  std::string file_name;  // "song.ssc" or "song.sm"
  std::string text;
  bool has_pump_chart;
};
ShapedSong generate_shaped_song(std::uint32_t seed, SongShape shape);

}  // namespace chart::bench

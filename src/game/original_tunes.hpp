#pragma once
// The seven original tunes: the pack codes, the file names inside each pack folder and the
// digests their files must have.
#include <string>
#include <string_view>
#include <vector>

namespace game {

struct OriginalTune {
  std::string code;       // "PM001" ... : the pack folder's and the archive's name
  std::string title;      // the display name, and the files' name without extension
  std::string music_ext;  // ".ogg" or ".mp3"
  std::string chart_md5, picture_md5, music_md5;

  std::string chart_file() const { return title + ".ssc"; }
  std::string picture_file() const { return title + ".png"; }
  std::string music_file() const { return title + music_ext; }
};

// Reads a pack table: a tab-separated table whose header names the columns code, title,
// chart_md5, picture_md5 and music_md5, and optionally music_file (the music's file name,
// or just its extension). Rows that cannot be used are listed in `problems`.
std::vector<OriginalTune> parse_pack_table(std::string_view tsv, std::vector<std::string>& problems);

// The packs released with this build, from content/packs.tsv as it was when built.
const std::vector<OriginalTune>& released_tunes();

// The music extension a pack code ships with when the table does not say.
std::string default_music_ext(std::string_view code);

}  // namespace game

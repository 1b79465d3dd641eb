#pragma once
// settings.dat: the player's settings, the touch-pad layout, the local bests, the kept
// profile and the controller's buttons. This file is the one place that knows the file's
// sections and keys. Every read names its default; every writer loads the file, changes
// its keys and saves it whole at once.
#include <string>

#include "engine/core/ini.hpp"
#include "engine/types.hpp"

namespace game {

struct Game;
struct SongChart;

// Start-up: section `settings`, the kept profile (with its password from the credential
// store, moving an old `pass` key out of the file), the pad centres, the keyboard and the
// controller (handed to the engine's input).
void read_settings(Game& game);

// Whether the window filled the screen when the game last ran.
bool read_fullscreen(const std::string& settings_file);

// The writers of the settings screens. Each stores its own keys at once and says whether
// the file could be written.
bool write_switches(const Game& game);  // vibration, break stage, keep login
bool write_song_offset(const Game& game);
bool write_pad_opacity(const Game& game);
bool write_pad_centres(const Game& game, int first_pad, int last_pad);
bool write_panel_bindings(const Game& game);  // keyboard, controller, touch pads' drawing
bool write_fullscreen(const Game& game);
bool write_selection_time_limit(const Game& game);

// The profile keys a login or the settings screen keep (all but `last_name`), with
// `keeplogin` as the settings hold it; the password goes to the credential store, never
// into the file.
void write_local_profile(Game& game);

// The progress keys of the kept profile (grade counts, broken stages, experience, total
// score, credits, level), as the profile's save keeps them after every graded play.
void write_profile_progress(const Game& game);

// Logout: the section `local_profile` goes, `keeplogin` becomes 0 and the credential
// store forgets the password. False when settings.dat could not be written.
bool forget_local_profile(Game& game);

// The best local score of the song with this digest (0 when it has none).
double read_local_best(const engine::IniFile& file, const std::string& song_digest);
// Stores the song's best local score; false when the file could not be written.
bool write_local_best(const Game& game, const std::string& song_digest, double score);
// Stores the chart's best local score (PlayerSongs::chart_bests); the same.
bool write_chart_best(const Game& game, const SongChart& chart, double score);

// Stores that the tutorial was played to its end; false when the file could not be written.
bool write_tutorial_done(const Game& game);

// The song wheel's filter and order (Settings::song_list).
bool write_song_list(const Game& game);
// Marks or unmarks a song, by its digest, as a favourite.
bool write_favourite(const Game& game, const std::string& song_digest, bool favourite);
// Stores the song's entry of PlayerSongs::records: plays, last play and best grade.
bool write_song_record(const Game& game, const std::string& song_digest);

// A grade's place from the best: 0 for "SD" .. 6 for "F"; 7 for no grade.
int grade_rank(const std::string& grade);

}  // namespace game

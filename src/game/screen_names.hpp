#pragma once
// The name of every screen of the game. The engine logs `screen: NAME` at each change, and
// tests and scripted runs follow the game by these names.
namespace game::screens {

inline constexpr const char* startup = "startup";  // permissions, settings, the library
inline constexpr const char* title = "title_screen";
inline constexpr const char* main_menu = "main_menu";
inline constexpr const char* loading = "loading_screen";  // routes the main menu's entries
inline constexpr const char* credits = "credits";
inline constexpr const char* tutorial = "how_to_play";
inline constexpr const char* song_selection = "song_selection";
inline constexpr const char* chart_loading = "chart_loading";        // reads the chosen chart
inline constexpr const char* scroll_alignment = "scroll_alignment";  // places scroll changes on rows
inline constexpr const char* play = "play";                          // made at run time for each play
inline constexpr const char* results = "results";
inline constexpr const char* ranking = "ranking";
inline constexpr const char* login = "login";
inline constexpr const char* registration = "register";
inline constexpr const char* profile = "profile";
inline constexpr const char* account_change = "change_info";
inline constexpr const char* settings = "settings";
inline constexpr const char* pad_opacity = "pad_opacity";      // the touch pads' opacity
inline constexpr const char* pad_positions = "pad_positions";  // moves the touch pads of play
inline constexpr const char* keys_and_mat = "keys_and_mat";    // the panels' keys and buttons
inline constexpr const char* sync = "sync";                    // finds the song offset
inline constexpr const char* reload_songs = "reload_songs";    // rebuilds the song cache

}  // namespace game::screens

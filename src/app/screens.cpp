/*
 * Ties each screen name to a function that fills an empty screen with its objects. Registering
 * only hands these functions to the engine, and main does it before it starts the first screen.
 * Most menu and account screens put a ui::ScreenFrame first and their own object after it, while
 * startup, loading and the play screens create a single object without a frame. The settings
 * screens share one template, as they differ only in the object's type.
 */
#include "app/screens.hpp"

#include "engine/engine.hpp"
#include "game/screen_names.hpp"
#include "library/reload_song.hpp"
#include "online/account_change_screen.hpp"
#include "online/login_screen.hpp"
#include "online/profile_screen.hpp"
#include "online/ranking_screen.hpp"
#include "online/registration_screen.hpp"
#include "play/chart_loading_screen.hpp"
#include "play/results.hpp"
#include "play/scroll_alignment_screen.hpp"
#include "play/tutorial.hpp"
#include "select/song_selection.hpp"
#include "shell/credits.hpp"
#include "shell/keys_and_mat_screen.hpp"
#include "shell/loading_screen.hpp"
#include "shell/main_menu.hpp"
#include "shell/pad_opacity.hpp"
#include "shell/pad_positions.hpp"
#include "shell/settings_screen.hpp"
#include "shell/startup.hpp"
#include "shell/sync_screen.hpp"
#include "shell/title_screen.hpp"
#include "ui/screen_frame.hpp"

namespace app {
namespace {

// The units every screen is laid out in, the same 960 x 540 that the touch lines of an --input
// script use.
constexpr int width = 960, height = 540;

// A settings screen: the screen frame (no title picture) under the screen's object.
template <class Object>
void register_settings_screen(engine::Engine& engine, const char* name) {
  // The lambda captures nothing: the object's type is fixed by the template argument, so the
  // function stays valid after this call has returned.
  engine.register_screen(name, width, height, [](engine::Screen& s) {
    s.create<ui::ScreenFrame>();
    s.create<Object>();
  });
}

}  // namespace

// Has to run before any screen is started by name. A new screen needs its name in game::screens
// and a registration here.
void register_screens(engine::Engine& engine) {
  namespace screens = game::screens;
  namespace titles = ui::titles;
  engine.register_screen(screens::startup, width, height,
                         [](engine::Screen& s) { s.create<shell::PermissionCheck>(); });
  engine.register_screen(screens::title, width, height, [](engine::Screen& s) {
    // The title screen's frame carries no title picture but names a background of its own.
    s.create<ui::ScreenFrame>(ui::titles::none, "title_background", false);
    s.create<shell::TitleScreen>();
  });
  engine.register_screen(screens::main_menu, width, height, [](engine::Screen& s) {
    s.create<ui::ScreenFrame>(ui::titles::main_menu);
    s.create<shell::MainMenu>();
  });
  engine.register_screen(screens::loading, width, height, [](engine::Screen& s) { s.create<shell::LoadingScreen>(); });
  engine.register_screen(screens::credits, width, height, [](engine::Screen& s) {
    s.create<ui::ScreenFrame>(ui::titles::credits);
    s.create<shell::Credits>();
  });
  engine.register_screen(screens::tutorial, width, height, [](engine::Screen& s) { s.create<play::Tutorial>(); });
  engine.register_screen(screens::chart_loading, width, height,
                         [](engine::Screen& s) { s.create<play::ChartLoader>(); });
  engine.register_screen(screens::scroll_alignment, width, height,
                         [](engine::Screen& s) { s.create<play::ScrollAligner>(); });
  engine.register_screen(screens::results, width, height, [](engine::Screen& s) { s.create<play::Results>(); });
  // The song selection is put together by its own builder function, which is passed directly in
  // place of a lambda.
  engine.register_screen(screens::song_selection, width, height, selection::build_song_selection);
  // The name is an ordinary argument, but the object's type has to be given explicitly, since
  // nothing in the call lets the compiler deduce it.
  register_settings_screen<library::SongReload>(engine, screens::reload_songs);
  register_settings_screen<shell::SettingsScreen>(engine, screens::settings);
  register_settings_screen<shell::PadOpacity>(engine, screens::pad_opacity);
  register_settings_screen<shell::PadPositions>(engine, screens::pad_positions);
  register_settings_screen<shell::KeysAndMatScreen>(engine, screens::keys_and_mat);
  register_settings_screen<shell::SyncScreen>(engine, screens::sync);

  engine.register_screen(screens::login, width, height, [](engine::Screen& s) {
    s.create<ui::ScreenFrame>(titles::login);
    s.create<online::LoginScreen>();
  });
  engine.register_screen(screens::registration, width, height, [](engine::Screen& s) {
    // The trailing underscore is needed because register is a reserved word in C++.
    s.create<ui::ScreenFrame>(titles::register_);
    s.create<online::RegistrationScreen>();
  });
  engine.register_screen(screens::profile, width, height, [](engine::Screen& s) {
    s.create<ui::ScreenFrame>(titles::profile);
    s.create<online::ProfileScreen>();
  });
  engine.register_screen(screens::account_change, width, height, [](engine::Screen& s) {
    // Changing the account shows the profile's title picture; it has none of its own here.
    s.create<ui::ScreenFrame>(titles::profile);
    s.create<online::AccountChangeScreen>();
  });
  engine.register_screen(screens::ranking, width, height, [](engine::Screen& s) {
    s.create<ui::ScreenFrame>(titles::ranking, "bg_hexagons", false);
    s.create<online::RankingScreen>();
  });
}

}  // namespace app

#include "shell/library_loader.hpp"

#include "engine/core/log.hpp"

namespace shell {

// The song library comes next: until it exists, start-up ends here.
void hb_game_data::create() { engine::log_line("library: the song library is not built yet; start-up ends here"); }

int preload_noteskins(Game&) { return 0; }

}  // namespace shell

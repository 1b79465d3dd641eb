#include "select/song_selection.hpp"

#include "select/channel_carousel.hpp"
#include "select/corner_arrows.hpp"
#include "select/panel_input.hpp"

namespace selection {

void build_song_selection(engine::Screen& screen) {
  screen.create<PanelInput>();
  screen.create<ChannelCarousel>();
  screen.create<CornerArrows>();
  // The song wheel and its command window are made when a channel opens.
}

}  // namespace selection

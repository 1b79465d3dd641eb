#include "select/play_option_table.hpp"

#include <cstdio>

#include "play/results.hpp"

namespace selection {

std::vector<std::string> row_entries(OptionRow row, int noteskin_count) {
  switch (row) {
    case OptionRow::speed: return {"x0.5", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8"};
    case OptionRow::display: return {"NB", "FD", "V", "AP", "HM", "VM"};
    case OptionRow::judge: return {"EJ", "HJ"};
    case OptionRow::noteskin: {
      std::vector<std::string> skins;
      for (int k = 0; k < std::max(1, noteskin_count); ++k) skins.push_back(std::to_string(k));
      return skins;
    }
    case OptionRow::mirror: return {"MR"};
  }
  return {};
}

std::optional<std::string> apply_entry(game::PlayOptions& o, OptionRow row, int entry) {
  using game::Appearance;
  switch (row) {
    case OptionRow::speed:
      if (entry == 0) {
        if (o.note_speed < 8) o.note_speed += 0.5;
      } else if (entry >= 1 && entry <= 8) {
        o.note_speed = entry;
      }
      return std::nullopt;
    case OptionRow::display:
      switch (entry) {
        case 0:
          o.hide_background = !o.hide_background;
          return o.hide_background ? std::optional<std::string>("NB") : std::nullopt;
        case 1:
          o.hide_receptors = !o.hide_receptors;
          return o.hide_receptors ? std::optional<std::string>("FD") : std::nullopt;
        case 2:
          o.appearance = o.appearance == Appearance::vanish ? Appearance::none : Appearance::vanish;
          return std::nullopt;
        case 3:
          o.appearance = o.appearance == Appearance::appear ? Appearance::none : Appearance::appear;
          return std::nullopt;
        case 4: o.portrait = false; return "HM";
        case 5: o.portrait = true; return "VM";
      }
      return std::nullopt;
    case OptionRow::judge: o.judging = entry == 1 ? game::Judging::hard : game::Judging::normal; return std::nullopt;
    case OptionRow::noteskin: o.noteskin = entry; return std::nullopt;
    case OptionRow::mirror: o.mirror = !o.mirror; return std::nullopt;
  }
  return std::nullopt;
}

std::string next_status_label(const std::string& current, const game::PlayOptions& o) {
  return play::next_status_label(current, o.hide_background, o.hide_receptors, o.portrait);
}

std::string speed_text(double speed) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", speed);
  return text;
}

}  // namespace selection

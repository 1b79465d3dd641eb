// What each screen's frames cost to draw: the whole game plays a single and a double song
// (the bot playing) from the title through the main menu, the song selection and the
// results, every frame drawn, on the headless host's software renderer or in a window
// (--window; under xvfb-run on a machine without a display). Reports for each screen the
// work of a frame (median and 99th percentile, drawing included) and what a frame draws:
// its draw calls, the pixels filled (in screens of 960 x 540) and the texture uploads.
// With --shots DIR it also writes a frame of each screen as a PNG file (the same frames on
// every run of the headless host: its clock is its own).
//
//   screen_drawing_bench [--window] [--shots DIR]
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game_tour.hpp"

namespace {

double at(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

struct ScreenFrames {
  std::vector<double> work_ms, draw_calls, screens_filled, uploads;
};

}  // namespace

int main(int argc, char** argv) {
  bool window = false;
  std::string shots;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--window") {
      window = true;
    } else if (arg == "--shots" && i + 1 < argc) {
      shots = argv[++i];
      std::filesystem::create_directories(shots);
    } else {
      std::fprintf(stderr, "usage: screen_drawing_bench [--window] [--shots DIR]\n");
      return 2;
    }
  }
  bench::GameTour tour(std::filesystem::temp_directory_path() / "pellomira-screen-drawing", window);
  tour.draw_every(1);
  if (window) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(static_cast<SDL_Renderer*>(tour.engine().host().renderer()), &info);
    std::printf("window, renderer %s\n", info.name);
  } else {
    std::printf("headless, software renderer\n");
  }
  std::map<std::string, ScreenFrames> screens;
  std::set<std::string> shot;
  const double surface = 960.0 * 540.0;
  long frames = 0;
  while (tour.plays() < 2 && frames < 60L * 60 * 20 && !tour.engine().quitting()) {
    // A frame of each screen once it has settled: a second in, the play ten seconds in.
    const std::string showing = tour.screen_shown();
    const long settled = showing.rfind("play ", 0) == 0 ? 600 : 60;
    if (!shots.empty() && !showing.empty() && tour.frames_on_screen() == settled && shot.insert(showing).second) {
      tour.engine().capture_next_frame(shots + "/" + showing + ".png");
    }
    tour.run_frame();
    ++frames;
    const std::string shown = tour.screen_shown();
    if (shown.empty() || shown == game::screens::startup) continue;
    ScreenFrames& s = screens[shown];
    const engine::DrawCounts& counts = tour.engine().graphics().counts();
    s.work_ms.push_back(tour.engine().frame_work_seconds() * 1000);
    s.draw_calls.push_back(double(counts.draw_calls));
    s.screens_filled.push_back(double(counts.pixels_filled) / surface);
    s.uploads.push_back(double(counts.texture_uploads));
  }
  if (tour.plays() < 2) {
    std::fprintf(stderr, "screen_drawing_bench: the tour stopped on %s\n", tour.screen().c_str());
    return 1;
  }
  std::printf("%-18s %7s  %-23s %-15s %-17s %s\n", "screen", "frames", "work ms (median, p99)", "draw calls",
              "screens filled", "uploads (frames with one, all)");
  for (const auto& [name, s] : screens) {
    const long uploading = std::count_if(s.uploads.begin(), s.uploads.end(), [](double u) { return u > 0; });
    double all = 0;
    for (double u : s.uploads) all += u;
    std::printf("%-18s %7zu  %8.3f %8.3f       %5.0f %5.0f     %6.2f %6.2f     %5ld %6.0f\n", name.c_str(),
                s.work_ms.size(), at(s.work_ms, 0.5), at(s.work_ms, 0.99), at(s.draw_calls, 0.5),
                at(s.draw_calls, 0.99), at(s.screens_filled, 0.5), at(s.screens_filled, 0.99), uploading, all);
  }
  return 0;
}

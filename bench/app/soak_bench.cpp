// Fifty plays in a row: the whole game on the headless host with its own clock, the bot
// playing, from the title through the main menu, the song selection, the play and the
// results back to the main menu each time (the next song each play, single and double in
// turn), every eighth frame drawn. Reports the resident memory on the title and back on the main menu after each
// play; a game that gives back what its screens held stays flat after the second play.
//
//   soak_bench [--plays N]
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game_tour.hpp"

int main(int argc, char** argv) {
  int plays = 50;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--plays" && i + 1 < argc) {
      plays = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: soak_bench [--plays N]\n");
      return 2;
    }
  }
  bench::GameTour tour(std::filesystem::temp_directory_path() / "pellomira-soak", false);
  // Every eighth frame drawn: the pictures, texts and their textures are made as in a
  // window, for an eighth of the work.
  tour.draw_every(8);
  std::vector<double> after_play;
  double on_title = 0;
  long frames = 0;
  // A play is at most a few minutes of frames: a tour that stops moving ends the run.
  const long most_frames = 60L * 60 * 10 * plays;
  while (tour.plays() < plays && frames < most_frames && !tour.engine().quitting()) {
    tour.run_frame();
    ++frames;
    if (on_title == 0 && tour.screen() == game::screens::title) on_title = bench::resident_megabytes();
    if (tour.back_on_the_menu()) {
      after_play.push_back(bench::resident_megabytes());
      std::printf("play %2d (%s): %.1f MB\n", tour.plays(), tour.plays() % 2 == 1 ? "single" : "double",
                  after_play.back());
      std::fflush(stdout);
    }
  }
  if (static_cast<int>(after_play.size()) < plays) {
    std::fprintf(stderr, "soak_bench: only %zu plays of %d in %ld frames (stopped on %s)\n", after_play.size(), plays,
                 frames, tour.screen().c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("title: %.1f MB; after play 1: %.1f MB, play 2: %.1f MB, play %d: %.1f MB\n", on_title, after_play[0],
              after_play.size() > 1 ? after_play[1] : after_play[0], plays, after_play.back());
  if (after_play.size() > 2) {
    const auto [low, high] = std::minmax_element(after_play.begin() + 1, after_play.end());
    std::printf("from play 2 on: lowest %.1f MB, highest %.1f MB; peak of the process %.1f MB\n", *low, *high,
                double(usage.ru_maxrss) / 1024.0);
  }
  return 0;
}

// The bot plans from the rules: it knows when every note and mine comes, presses at that
// time within the frame, and takes every note Perfect on charts of the shapes players meet
// (long warps, very short stops, very slow tempos, fake regions, mines beside taps).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rules/autoplay.hpp"
#include "rules_fixture.hpp"

namespace {

// A single or double chart of `measures` measures from a seed: taps and jumps in eighths
// (twelfths in the measures of 12 rows) of measures of 8, 12 and 16 rows (a lane's notes
// four of those apart), holds, and mines
// beside taps on lanes with no note for four of those either side (a press takes a mine of
// its lane within the Bad window: closer than that no play takes both Perfect); and the song
// timing given (tempo changes, warps, stops, fakes).
std::string tricky_chart(unsigned seed, int measures, bool double_play, const std::string& timing) {
  const auto next = [&seed](unsigned below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>(((seed >> 16) & 0x7fff) % below);
  };
  const unsigned panels = double_play ? 10 : 5;
  std::vector<std::vector<std::string>> chart;
  std::vector<std::string*> eighths;  // every eighth's row, in order
  for (int m = 0; m < measures; ++m) {
    const int rows = m % 3 == 0 ? 8 : m % 3 == 1 ? 12 : 16;
    chart.emplace_back(static_cast<std::size_t>(rows), std::string(panels, '0'));
    for (int r = 0; r < rows; r += rows / 8) eighths.push_back(&chart.back()[static_cast<std::size_t>(r)]);
  }
  // Every block judges a press, so a lane's next note waits for four rows: one press never
  // reaches two notes of its lane.
  const auto free_lane = [&](std::size_t e) -> std::optional<std::size_t> {
    for (unsigned tries = 0; tries < panels; ++tries) {
      const std::size_t lane = next(panels);
      bool free = true;
      for (std::size_t n = e >= 3 ? e - 3 : 0; n <= e; ++n) free = free && (*eighths[n])[lane] == '0';
      if (free) return lane;
    }
    return std::nullopt;
  };
  for (std::size_t e = 0; e < eighths.size(); ++e) {
    for (int notes = next(4) == 0 ? 2 : 1; notes > 0; --notes) {
      if (const auto lane = free_lane(e)) (*eighths[e])[*lane] = '1';
    }
  }
  for (std::size_t e = 4; e + 4 < eighths.size(); ++e) {
    if (next(3) != 0) continue;
    const std::size_t mine = next(panels);
    bool free = true;
    for (std::size_t n = e - 4; n <= e + 4; ++n) free = free && (*eighths[n])[mine] == '0';
    if (free) (*eighths[e])[mine] = 'M';
  }
  for (std::size_t m = 4; m < chart.size(); m += 5) {
    // A hold over the second half of the measure on a lane left free there.
    std::vector<std::string>& measure = chart[m];
    const std::size_t lane = next(panels), rows = measure.size();
    for (std::size_t r = rows / 2 - rows / 8; r < rows; ++r) measure[r][lane] = '0';
    if (m + 1 < chart.size()) chart[m + 1][0][lane] = '0';
    measure[rows / 2][lane] = '2';
    measure[rows - 1][lane] = '3';
  }
  std::string text = "#TITLE:Tricky;\r\n#MUSIC:none.ogg;\r\n#OFFSET:0;\r\n" + timing;
  text += std::string("#NOTEDATA:;\r\n#STEPSTYPE:") + (double_play ? "pump-double" : "pump-single") +
          ";\r\n#METER:20;\r\n#NOTES:\r\n";
  for (std::size_t m = 0; m < chart.size(); ++m) {
    for (const std::string& row : chart[m]) text += row + "\r\n";
    text += m + 1 < chart.size() ? ",\r\n" : ";\r\n";
  }
  return text;
}

TEST(Autoplay, TakesEveryNotePerfectOnWarpsShortStopsSlowTemposFakesAndMines) {
  const struct {
    const char* what;
    std::string timing;
  } shapes[] = {
      {"warps of 4 to 8 beats", "#BPMS:0=150;\r\n#WARPS:16=4,40=8,80=6;\r\n"},
      {"stops of 0.01 s", "#BPMS:0=150;\r\n#STOPS:8=0.01,9=0.01,9.5=0.01,20=0.01,33.25=0.01,60=0.01;\r\n"},
      {"a tempo of 21", "#BPMS:0=150,24=21,40=150,64=21;\r\n"},
      {"fake regions", "#BPMS:0=150;\r\n#FAKES:12=4,50=2.5;\r\n"},
      {"all of them", "#BPMS:0=120,30=21,44=180;\r\n#WARPS:20=4,70=8;\r\n#STOPS:10=0.01,46=0.01;\r\n"
                      "#FAKES:56=3;\r\n"},
  };
  // A run on one panel, 1.5 frames a note: a press waits for no frame of release.
  {
    std::vector<std::string> run(64, "00100");
    rules::Play play = rules_testing::start(play_testing::make_ssc({play_testing::rows(4, {}), run, run}));
    rules::Autoplay bot;
    while (!play.chart_done()) {
      play.begin_frame(1.0 / 60);
      play.end_frame(bot.plan(play));
    }
    EXPECT_EQ(play.counters().perfect, 128) << "great " << play.counters().great << " good " << play.counters().good;
  }
  for (const auto& shape : shapes) {
    for (bool double_play : {false, true}) {
      for (unsigned seed : {1u, 2u, 3u}) {
        rules::Play play =
            rules_testing::start(tricky_chart(seed, 30, double_play, shape.timing), double_play ? 2 : 1);
        rules::Autoplay bot;
        while (!play.chart_done() && play.frames() < 60L * 600) {
          play.begin_frame(1.0 / 60);
          play.end_frame(bot.plan(play));
        }
        const rules::Counters& c = play.counters();
        const std::string which = std::string(shape.what) + (double_play ? " double" : " single") + " seed " +
                                  std::to_string(seed);
        EXPECT_GT(c.perfect, 100) << which;
        EXPECT_EQ(c.great + c.good + c.bad + c.miss, 0)
            << which << ": great " << c.great << " good " << c.good << " bad " << c.bad << " miss " << c.miss;
        EXPECT_GE(c.life, 100) << which << ": a mine was taken";
      }
    }
  }
}

}  // namespace

// Practice by the rules alone: a section looped by the bot, the chart's times at a rate,
// presses late by the same real time at every rate, the paused chart stepped by beats
// across a tempo change and a stop, and the hardest sections.
#include "rules/practice.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "rules/autoplay.hpp"
#include "rules/timing_effects.hpp"
#include "rules_fixture.hpp"

namespace {

using play_testing::make_ssc;
using play_testing::rows;

constexpr double frame = 1.0 / 60;

// The chart's tempo list in place of make_ssc's one tempo.
std::string with_tempo(std::string ssc, const std::string& bpms) {
  const std::string one = "#BPMS:0=" + std::to_string(150.0) + ";";
  ssc.replace(ssc.find(one), one.size(), "#BPMS:" + bpms + ";");
  return ssc;
}

// Sixteen measures: a tap on every beat, a hold over the second half of every third
// measure, eighth notes in measures 9 and 10, and a tempo change and a stop before the
// section the tests loop (measures 8 to 12).
std::string practice_chart() {
  std::vector<std::vector<std::string>> measures;
  for (int m = 1; m <= 16; ++m) {
    std::vector<std::string> measure = m == 9 || m == 10 ? rows(8, {{0, "10000"}, {1, "01000"}, {2, "00100"},
                                                                    {3, "00010"}, {4, "00001"}, {5, "00010"},
                                                                    {6, "00100"}, {7, "01000"}})
                                                         : rows(4, {{0, "10000"}, {1, "00100"}, {2, "00001"}});
    if (m % 3 == 0) {
      measure[2][1] = '2';
      measure[3][1] = '3';
    }
    measures.push_back(measure);
  }
  return with_tempo(make_ssc(measures, "#STOPS:25=0.5;\r\n"), "0=150,16=180");
}

struct Looped {
  rules::Play play;
  rules::Practice practice{play};
  explicit Looped(const std::string& ssc) : play(rules_testing::start(ssc)) {}
};

// The section's rows with taps, hold heads or tails: a perfect pass judges each once.
int judged_rows_between(const rules::Track& track, double from, double to) {
  int judged = 0;
  for (const rules::Block& block : track.blocks) {
    for (std::size_t row = 0; row < block.rows.size(); ++row) {
      const double p = block.row_position(row);
      const std::string cells = block.rows[row].substr(0, 5);
      if (p >= from && p < to) judged += cells.find_first_of("123") != std::string::npos;
    }
  }
  return judged;
}

TEST(Practice, BotLoopsMeasuresEightToTwelveAtThreeQuartersWithTheSameCountsEachPass) {
  Looped l(practice_chart());
  l.practice.start({8, 12}, 75);
  rules::Autoplay bot;
  long frames = 0;
  while (l.practice.passes().size() < 3 && ++frames < 20000) {
    l.practice.begin_frame(frame);
    l.practice.end_frame(bot.plan(l.practice.play()));
  }
  ASSERT_EQ(l.practice.passes().size(), 3u);
  const int notes = judged_rows_between(l.practice.chart_track(), rules::measure_start(8), rules::measure_start(13));
  ASSERT_EQ(notes, 26);
  for (const rules::PassResult& pass : l.practice.passes()) {
    EXPECT_EQ(pass.counters, l.practice.passes().front().counters);
    EXPECT_EQ(pass.rate, 75);
    // Every note of the section and nothing else: no miss for a note outside it.
    EXPECT_EQ(pass.counters.perfect, notes);
    EXPECT_EQ(pass.counters.miss + pass.counters.bad + pass.counters.good + pass.counters.great, 0);
    EXPECT_NEAR(pass.timing.mean_ms, 0, 1);
  }
  // Each pass lasts the lead-in and the section at 3/4 of the speed, and the frames after
  // the last note until it is judged; the next starts on the lead-in again.
  const chart::TimingLists& lists = l.play.lists();
  const double chart_time = rules::chart_seconds(lists, rules::measure_start(6), rules::measure_start(13));
  EXPECT_GT(static_cast<double>(frames) * frame, 3 * chart_time / 0.75);
  EXPECT_LT(static_cast<double>(frames) * frame, 3 * (chart_time / 0.75 + 1.5));
  EXPECT_TRUE(l.practice.in_lead_in());
}

// A section from the first measure has its lead-in before the chart's start: the notes rise
// through it from below, and the first row is judged like any other.
TEST(Practice, TheFirstMeasuresLeadInComesBeforeTheChartsStart) {
  Looped l(make_ssc({rows(4, {{0, "10000"}, {2, "00100"}}), rows(4, {{0, "00001"}}), rows(4, {{0, "01000"}})}));
  l.practice.start({1, 2}, 100);
  EXPECT_EQ(l.practice.lead_in_start(), -2 * chart::positions_per_measure);
  EXPECT_TRUE(l.practice.in_lead_in());
  rules::Autoplay bot;
  l.practice.begin_frame(frame);
  l.practice.end_frame(bot.plan(l.practice.play()));
  const rules::Clock& clock = l.practice.play().clock();
  EXPECT_LT(clock.position, -1000);
  EXPECT_DOUBLE_EQ(clock.scroll_position, clock.position);  // scrolling, not waiting at row 0
  while (l.practice.passes().empty() && l.practice.play().frames() < 2000) {
    l.practice.begin_frame(frame);
    l.practice.end_frame(bot.plan(l.practice.play()));
  }
  ASSERT_EQ(l.practice.passes().size(), 1u);
  const rules::Counters& counts = l.practice.passes()[0].counters;
  EXPECT_EQ(counts.perfect, 3);  // measure 3 is not in the section
  EXPECT_EQ(counts.miss, 0);
}

// The bot presses each note as the clock reaches it: the real time of its press from the
// pass's start is the chart's time from the lead-in, divided by the rate.
TEST(Practice, NotesComeAtTheChartsTimesScaledByTheRate) {
  for (int rate : {50, 75, 150}) {
    SCOPED_TRACE(rate);
    Looped l(practice_chart());
    l.practice.start({7, 11}, rate);
    rules::Autoplay bot;
    const chart::TimingLists& lists = l.play.lists();
    int checked = 0;
    for (long k = 1; l.practice.passes().empty() && k < 20000; ++k) {
      l.practice.begin_frame(frame);
      const std::vector<rules::PanelEvent> events = bot.plan(l.practice.play());
      const rules::FrameReport report = l.practice.end_frame(events);
      for (const rules::NoteEvent& note : report.notes) {
        if (note.kind != rules::NoteEvent::Kind::tap) continue;
        const auto press = std::find_if(events.begin(), events.end(),
                                        [&](const rules::PanelEvent& e) { return e.down && e.panel == note.panel; });
        ASSERT_NE(press, events.end());
        const double real = static_cast<double>(k) * frame + static_cast<double>(press->offset_micros) / 1e6 / (rate / 100.0);
        const double position = l.practice.play().track().blocks[note.block].row_position(note.row);
        const double expected = rules::chart_seconds(lists, l.practice.lead_in_start(), position) / (rate / 100.0);
        EXPECT_NEAR(real, expected, 0.001) << "note at " << position;
        ++checked;
      }
    }
    EXPECT_GT(checked, 15);
  }
}

// A press late by the same real time gets the same judgement and error at every rate: the
// windows keep their length in real time.
TEST(Practice, APressLateByTheSameRealTimeJudgesAlikeAtEveryRate) {
  const std::string ssc = make_ssc({rows(4, {}), rows(4, {}), rows(4, {{0, "00100"}})});
  for (const auto& [late_ms, judgement] : std::vector<std::pair<double, int>>{{30, rules::judge_perfect},
                                                                            {120, rules::judge_great}}) {
    for (int rate : {100, 50, 150}) {
      SCOPED_TRACE(std::to_string(rate) + " % " + std::to_string(late_ms) + " ms");
      Looped l(ssc);
      l.practice.start({3, 3}, rate);
      const double note = rules::measure_start(3);
      const double real_due = rules::chart_seconds(l.play.lists(), l.practice.lead_in_start(), note) / (rate / 100.0);
      // The frame that holds the press, and the press's time within it (from its end).
      const double at = real_due + late_ms / 1000;
      const long press_frame = static_cast<long>(std::ceil(at / frame));
      const auto offset = static_cast<std::int64_t>(std::llround((at - static_cast<double>(press_frame) * frame) * 1e6));
      rules::FrameReport report;
      for (long k = 1; k <= press_frame; ++k) {
        l.practice.begin_frame(frame);
        std::vector<rules::PanelEvent> events;
        if (k == press_frame) events = l.practice.to_chart_time(std::vector<rules::PanelEvent>{{3, true, offset}});
        report = l.practice.end_frame(events);
      }
      ASSERT_EQ(report.notes.size(), 1u);
      EXPECT_NEAR(report.notes[0].error_ms / (rate / 100.0), late_ms, 0.5);
      EXPECT_EQ(report.notes[0].judgement, judgement);
    }
  }
}

// 120 BPM, 240 from beat 8, a stop of half a second on beat 10: stepping the paused chart
// lands on each beat with the tempo in force there and the stop still ahead on its beat.
TEST(Practice, SteppingByBeatsCrossesATempoChangeAndAStop) {
  std::vector<std::vector<std::string>> measures(6, rows(4, {{0, "10000"}}));
  const std::string ssc = with_tempo(make_ssc(measures, "#STOPS:10=0.5;\r\n"), "0=120,8=240");
  Looped l(ssc);
  l.practice.start({3, 4}, 100);  // lead-in from measure 1
  ASSERT_EQ(l.practice.play().clock().position, 0);
  struct Step {
    int beats;
    double beat, bpm;
    bool stop_ahead;
  };
  const Step steps[] = {{+7, 7, 120, true}, {+1, 8, 240, true}, {+2, 10, 240, true}, {+1, 11, 240, false},
                        {-1, 10, 240, true}, {-3, 7, 120, true}, {+5, 12, 240, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE("to beat " + std::to_string(s.beat));
    l.practice.step_beats(s.beats);
    const rules::Play& play = l.practice.play();
    EXPECT_DOUBLE_EQ(play.clock().position, s.beat * 192);
    EXPECT_EQ(play.clock().bpm, s.bpm);
    EXPECT_EQ(play.effects().has_next_stop, s.stop_ahead);
  }
  // A frame from beat 10 waits in the stop; from beat 7 and beat 9 the clock runs at the
  // tempo of each.
  for (const auto& [beat, advance] : std::vector<std::pair<int, double>>{{10, 0}, {7, 6.4}, {9, 12.8}}) {
    l.practice.step_beats(beat - static_cast<int>(std::lround(l.practice.play().clock().position / 192)));
    ASSERT_DOUBLE_EQ(l.practice.play().clock().position, beat * 192);
    l.practice.begin_frame(frame);
    l.practice.end_frame({});
    EXPECT_NEAR(l.practice.play().clock().position - beat * 192, advance, 1e-9) << "from beat " << beat;
  }
}

TEST(Practice, HardestSectionsAreTheDensestWithoutOverlap) {
  Looped l(practice_chart());
  const rules::MeasureLoad load = rules::measure_load(l.play.track(), l.play.lists(), 5);
  ASSERT_EQ(load.notes.size(), 16u);
  EXPECT_EQ(load.notes[0], 3);
  EXPECT_EQ(load.notes[8], 9);   // measure 9: eight taps and a hold head
  EXPECT_EQ(load.notes[2], 4);   // measure 3: three taps and a hold head
  const std::vector<rules::Section> hardest = rules::hardest_sections(load, 4, 3);
  ASSERT_EQ(hardest.size(), 3u);
  EXPECT_LE(hardest[0].first, 9);
  EXPECT_GE(hardest[0].last, 10);
  for (std::size_t i = 0; i < hardest.size(); ++i) {
    EXPECT_EQ(hardest[i].last - hardest[i].first, 3);
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_TRUE(hardest[i].last < hardest[j].first || hardest[j].last < hardest[i].first);
  }
}

}  // namespace

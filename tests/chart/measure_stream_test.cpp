// Notes lines, the raw stream with its hold bodies, and the stream operations the play
// setup reads blocks with.
#include "chart/measure_stream.hpp"

#include <gtest/gtest.h>

#include "chart/note_letters.hpp"
#include "chart/scroll_alignment.hpp"

namespace chart {
namespace {

using Lines = std::vector<std::string>;

Lines raw_lines(const std::string& notes, int panels = panels_single) {
  return build_raw_stream(read_notes_lines(notes), panels).lines().lines;
}

TEST(NotesLines, OnlyRowsAndSeparatorsRemain) {
  const std::string crlf =
      "\r\n// measure 1\r\n10000\r\n  00100\t\r\n\r\n// a comment\r\n00001\r\n00100\r\n"
      ",  // measure 2\r\n{1|v|0}0000\r\n";
  const Lines expected = {"10000", "00100", "00001", "00100", ",", "{1|v|0}0000", ";"};
  EXPECT_EQ(read_notes_lines(crlf), expected);
  std::string lf = crlf;
  std::erase(lf, '\r');
  EXPECT_EQ(read_notes_lines(lf), expected);
  // A first row right after the tag keeps all its characters.
  EXPECT_EQ(read_notes_lines("10000\r\n;"), (Lines{"10000", ";", ";"}));
  EXPECT_EQ(read_notes_lines(""), (Lines{";"}));
}

TEST(NotesLines, RowsOfLettersWeHaveNoNoteForKeepTheirPlaces) {
  // Co-op letters, a lift, a keysound, digits 5 to 9 and trailing comments, in single and
  // double rows: each such character is an empty panel, and the line stays a row, so the
  // measure keeps its four rows and every other note its beat.
  const std::string notes =
      "x100000001\r\n0000000000 // both pads\r\nZ000000001\r\n00L0K05978\r\n,\r\n"
      "1000L //lift\r\n\xC3\xA9{2|v|0}0x0\r\n0000//\r\n//\r\n00001\r\n";
  EXPECT_EQ(read_notes_lines(notes), (Lines{"0100000001", "0000000000", "0000000001", "0000000000", ",", "10000",
                                            "0{2|v|0}000", "0000", "00001", ";"}));
  EXPECT_EQ(raw_lines(notes, panels_double),
            (Lines{"split:1", "0100000001\r", "0000000000\r", "0000000001\r", "0000000000\r", "split:1", "10000\r",
                   "0B000\r", "0000\r", "00001\r"}));
}

TEST(RawStream, ATailWithoutAnOpenHeadIsNoNote) {
  // Panel 1: a lone tail, then a hold and a second tail after its end. Panel 2: a roll
  // closes with its tail. Panel 3: a tail letter made from a brace group, with no head.
  const Lines lines = raw_lines("30000\r\n20000\r\n34000\r\n30{3|v|0}00\r\n,\r\n03000\r\n03000\r\n00000\r\n00000\r\n");
  EXPECT_EQ(lines, (Lines{"split:1", "00000\r", "20000\r", "34000\r", "00000\r", "split:1", "03000\r", "00000\r",
                          "00000\r", "00000\r"}));
  // So the play setup makes the two holds that have heads, and none from position 0.
  const AlignedStream aligned = align_scrolls(
      build_raw_stream(read_notes_lines("30000\r\n20000\r\n30000\r\n00003\r\n"), panels_single), TimingList());
  std::size_t index = 0;
  double split = 1, scroll = 1;
  read_block_markers(aligned.stream, index, split, scroll);
  HoldHeads heads;
  std::vector<HoldSpan> holds;
  read_block_rows(aligned.stream, index, {0, split, scroll, 0}, panels_single, heads, holds);
  ASSERT_EQ(holds.size(), 1u);
  EXPECT_EQ(holds[0].head_position, 192);
  EXPECT_EQ(holds[0].tail_position, 384);
}

TEST(RawStream, SplitMarkerBeforeEveryMeasure) {
  auto rows = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "00000\r\n";
    return text;
  };
  const Lines lines = raw_lines(rows(4) + ",\r\n" + rows(8) + ",\r\n" + rows(12) + ",\r\n" + rows(6));
  Lines markers;
  for (const auto& line : lines) {
    if (line.starts_with("split:")) markers.push_back(line);
  }
  EXPECT_EQ(markers, (Lines{"split:1", "split:2", "split:3", "split:1.50"}));
  EXPECT_EQ(lines[1], "00000\r");  // rows keep a carriage return, CR LF file or not
}

TEST(RawStream, AMeasureWithoutRowsIsFourEmptyRows) {
  EXPECT_EQ(raw_lines("10000\r\n,\r\n,\r\n00001\r\n"), (Lines{"split:0.25", "10000\r", "split:1", "00000\r", "00000\r",
                                                              "00000\r", "00000\r", "split:0.25", "00001\r"}));
  EXPECT_EQ(raw_lines("", panels_double),
            (Lines{"split:1", "0000000000\r", "0000000000\r", "0000000000\r", "0000000000\r"}));
}

TEST(RawStream, HoldBodiesAcrossMeasures) {
  // Head on row 3 of one measure, tail on row 1 of the next; on the tail's row panel 2
  // opens a new hold; a roll head gets no body; a second head inside a hold is a body.
  const Lines lines = raw_lines("00000\r\n00000\r\n20004\r\n00000\r\n,\r\n32000\r\n00000\r\n02000\r\n03000\r\n");
  EXPECT_EQ(lines, (Lines{"split:1", "00000\r", "00000\r", "20004\r", "-0000\r", "split:1", "32000\r", "0-000\r",
                          "0-000\r", "03000\r"}));
}

TEST(RawStream, BraceGroupsBecomeLettersBeforeBodiesAreFilled) {
  // Filled first, the body would land on the panel of the group's third character.
  const Lines lines = raw_lines("{1|v|0}{2|n|0}000\r\n00000\r\n0{3|n|0}000\r\n00000\r\n");
  EXPECT_EQ(lines, (Lines{"split:1", "A2000\r", "0-000\r", "03000\r", "00000\r"}));
}

TEST(NoteLetters, GroupsAndTheirLetters) {
  const struct {
    const char* row;
    const char* letters;
  } cases[] = {
      {"{2|v|0}0000", "B0000"},
      {"{M|h|1}0000", "00000"},                  // hidden fake: nothing
      {"{1|s|1}{3|v|1}000", "KG000"},            // two groups, left to right
      {"{1|n|0}{2|n|1}{1|n|1}00", "1WF00"},      // not in the table, appearance normal
      {"{1|x|0}{5|v|0}{1|v|2}{1}00", "000000"},  // anything else
      {"10{1|v|0", "100"},                       // unclosed: the row ends there
      {"{1|v|0}0000\r", "A0000\r"},              // the line end stays
      {"{1\xC3\xA9v\xC3\xA9"
       "0}0000",
       "A0000"},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(appearance_letters_of(c.row), c.letters) << c.row;
}

TEST(NoteLetters, CleaningLeavesRealHoldsAndDrawnLetters) {
  std::string row = "BLCOENWGPX";
  clear_appearance_letters(row);
  EXPECT_EQ(row, "2233000000");
  row = "ATUJ-*";
  clear_appearance_letters(row);
  EXPECT_EQ(row, "ATUJ-*");
}

TEST(StreamOperations, MarkersThenRowsWithoutTheirCarriageReturn) {
  const MeasureStream stream{{"scroll:0.50", "split:2", "split:4", "R0000\r", "1000", "scroll:2", "00000\r"}};
  std::size_t index = 0;
  double split = 1, scroll = 1;
  read_block_markers(stream, index, split, scroll);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(split, 4);  // the last of a kind counts
  EXPECT_EQ(scroll, 0.5);
  HoldHeads heads;
  std::vector<HoldSpan> holds;
  const auto rows = read_block_rows(stream, index, {0, split, scroll, 0}, panels_single, heads, holds);
  EXPECT_EQ(rows, (Lines{"R0000", "1000"}));
  EXPECT_EQ(index, 5u);
  read_block_markers(stream, index, split, scroll);
  EXPECT_EQ(split, 4);  // no split marker here: unchanged
  EXPECT_EQ(scroll, 2);
}

TEST(StreamOperations, HoldsAreMadeAtTheirTailsFromTheRememberedHeads) {
  // Block 1 at cr 0, 1 row per beat, scroll 1; block 2 at cr 768, 2 rows per beat,
  // scroll 0.5, scroll position 768.
  const MeasureStream stream{{"2E00T\r", "00000\r", "split:2", "scroll:0.50", "00000\r", "3G00U\r"}};
  HoldHeads heads;
  std::vector<HoldSpan> holds;
  std::size_t index = 0;
  read_block_rows(stream, index, {0, 1, 1, 0}, panels_single, heads, holds);
  double split = 1, scroll = 1;
  read_block_markers(stream, index, split, scroll);
  read_block_rows(stream, index, {768, split, scroll, 768}, panels_single, heads, holds);
  ASSERT_EQ(holds.size(), 2u);  // the hidden hold T..U makes none
  EXPECT_EQ(holds[0].panel, 0);
  EXPECT_EQ(holds[0].head_position, 0);
  EXPECT_EQ(holds[0].tail_position, 768 + 96);
  EXPECT_EQ(holds[0].scroll_end, 768 + 48);
  EXPECT_EQ(holds[0].appearance, "normal");
  EXPECT_EQ(holds[0].fake, 0);
  EXPECT_EQ(holds[1].panel, 1);
  EXPECT_EQ(holds[1].appearance, "vanish");
  EXPECT_EQ(holds[1].fake, 1);
}

TEST(StreamOperations, CommentsAndBlankLinesNeitherShiftRowsNorStopTheSetup) {
  // Counted as rows, the two extra lines would make the first measure 6 rows (split 1.50)
  // and, left in the stream, stop read_block_rows without being consumed.
  const std::string notes = "10000\r\n// left hand\r\n00100\r\n\r\n00001\r\n00100\r\n,\r\n01000\r\n00000\r\n";
  const AlignedStream aligned = align_scrolls(build_raw_stream(read_notes_lines(notes), panels_single), TimingList());
  const MeasureStream& stream = aligned.stream;
  EXPECT_EQ(stream.lines[1], "split:1");
  std::size_t index = 0;
  double split = 0, scroll = 0;
  HoldHeads heads;
  std::vector<HoldSpan> holds;
  std::vector<std::size_t> block_rows;
  while (index < stream.lines.size() && block_rows.size() < 10) {
    read_block_markers(stream, index, split, scroll);
    block_rows.push_back(read_block_rows(stream, index, {0, split, scroll, 0}, panels_single, heads, holds).size());
  }
  EXPECT_EQ(block_rows, (std::vector<std::size_t>{4, 2}));
  EXPECT_EQ(index, stream.lines.size());
}

}  // namespace
}  // namespace chart

#pragma once
// A chart's identity: the SHA-256 of a canonical text of what is played, so that every
// play of the same steps and timing lands on one board, whatever else the file holds. A
// corrected title, new credits or another chart in the file keep the identity; a moved
// note, a tempo or the offset change it. The README (Boards) documents the text.
#include <string>
#include <string_view>

#include "chart/chart_loading.hpp"

namespace chart {

// The canonical text of a loaded chart of style 1 (single) or 2 (double): the style, the
// panel count, the offset and the eight timing lists as read (after the song's fallback),
// then the raw measure stream.
std::string identity_text(const LoadedChart& chart, int style);

// 64 lowercase hex digits.
std::string sha256_hex(std::string_view bytes);

// The identity of the chart at `locator` in the song file's text.
std::string chart_identity(std::string_view file_text, std::string_view locator, int style);

}  // namespace chart

#pragma once
// Numbers read from and written to text the same way on every platform, whatever the
// C++ library offers: the settings, the replays, the scripted input and the chart tool's
// outputs depend on every digit.
#include <string>
#include <string_view>
#include <system_error>

namespace engine {

struct NumberRead {
  const char* end;  // the first character after the number
  std::errc error;  // invalid_argument: no number there; result_out_of_range: too large or
                    // too small for a double (the value is then left as it was)
};

// A decimal number at the start of [first, last): an optional minus, digits with an
// optional point, an optional exponent ("e-3"), or inf, infinity and nan. No blanks and no
// plus sign before it. Rounded to the nearest double.
NumberRead read_number(const char* first, const char* last, double& value);

// The whole text is a number (as read_number reads it, in range).
bool whole_text_number(std::string_view text, double& value);

// The value with exactly this many decimals, rounded to nearest ("2.50", "-3"); "inf" and
// "nan" for those.
std::string fixed_decimals(double value, int decimals);

// The fewest decimals that read back as exactly this value, never an exponent: whole
// numbers come out without a point and with all their digits (1e23 is
// "99999999999999991611392"). Only for finite values.
std::string shortest_fixed(double value);

// The shortest text that reads back as exactly this value, as the C++ library's plain
// to_chars writes it: fixed as shortest_fixed, or with an exponent ("1e+20", "2.5e-07")
// where that is shorter; "inf" and "nan", with their sign, for those.
std::string shortest_text(double value);

}  // namespace engine

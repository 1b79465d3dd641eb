#pragma once
// The game's frames in a browser page.
#include <functional>

namespace app {

// Hands the frames to the page's own frame callback and returns at once; `frame` runs
// 60 times a second whatever the display's rate (on a 120 Hz screen every other call,
// on 90 Hz two calls in three) until it returns false, then `finish` once.
void run_in_browser(std::function<bool()> frame, std::function<int()> finish);

}  // namespace app

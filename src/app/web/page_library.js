// What the game asks of its page (page.js holds the page's side).
mergeInto(LibraryManager.library, {
  // The sound of SDL starts once the player has touched the page, which a browser asks.
  page_started__deps: ['$autoResumeAudioContext', '$dynCall'],
  page_started: function () {},
  page_game_ended: function (status) { if (Module.onGameEnded) Module.onGameEnded(status); },
  page_text_field_open: function (password) { Module.textField.open(password !== 0); },
  page_text_field_close: function () { Module.textField.close(); },
  // What was typed since the last call, as UTF-8 into the buffer: "\b" for each erase.
  page_text_field_take: function (buffer, size) { return stringToUTF8(Module.textField.take(), buffer, size); },
  page_take_back_presses: function () { var n = Module.backPresses; Module.backPresses = 0; return n; },
  page_has_touch_screen: function () { return (navigator.maxTouchPoints || 0) > 0 ? 1 : 0; },
});

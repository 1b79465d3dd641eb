// What the game asks of its page (page.js holds the page's side).
mergeInto(LibraryManager.library, {
  // The sound of SDL starts once the player has touched the page, which a browser asks.
  page_started__deps: ['$autoResumeAudioContext', '$dynCall'],
  page_started: function () {},
  page_game_ended: function (status) { if (Module.onGameEnded) Module.onGameEnded(status); },
  page_text_field_open: function (text, password, number) {
    Module.textField.open(UTF8ToString(text), password !== 0, number !== 0);
  },
  page_text_field_close: function () { Module.textField.close(); },
  // The field's whole text as UTF-8 into the buffer when it changed since the last call
  // (its length in bytes), else -1.
  page_text_field_take: function (buffer, size) {
    var text = Module.textField.take();
    return text === null ? -1 : stringToUTF8(text, buffer, size);
  },
  page_take_back_presses: function () { var n = Module.backPresses; Module.backPresses = 0; return n; },
  page_has_touch_screen: function () { return (navigator.maxTouchPoints || 0) > 0 ? 1 : 0; },
});

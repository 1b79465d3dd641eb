// The page around the game: loading progress, the saved files in the browser's storage,
// the on-page text field, and the web app's offline copy.
var Module = (function () {
  var statusBox = document.getElementById('status');
  var statusText = document.getElementById('status-text');
  var progress = document.getElementById('progress');
  var query = new URLSearchParams(location.search);
  var args = ['--server', location.origin];
  // ?autoplay: the bot plays every song (for trying the game out, and its tests);
  // ?frame-stats logs the spread of the frames' work at the end of a ?play=FILE.ssc
  // (&style=double&chart=K) run, as the desktop's options of the same names do.
  if (query.has('autoplay')) args.push('--autoplay');
  if (query.has('frame-stats')) args.push('--frame-stats');
  ['play', 'style', 'chart'].forEach(function (name) {
    if (query.get(name)) args.push('--' + name, query.get(name));
  });
  return {
    canvas: document.getElementById('canvas'),
    arguments: args,
    setStatus: function (text) {
      var m = /\((\d+)\/(\d+)\)/.exec(text || '');
      if (m) { progress.value = +m[1]; progress.max = +m[2]; }
      if (text) statusText.textContent = text.replace(/\(.*\)/, '').trim() || 'Loading Pellomira…';
    },
    onRuntimeInitialized: function () { statusBox.style.display = 'none'; },
    printErr: function (text) { Module.gameSaid(text); },
    print: function (text) { Module.gameSaid(text); },
    preRun: [function () {
      // Everything the game writes lives under /data, kept in the browser's IndexedDB.
      ENV.HOME = '/data';
      ENV.PELLOMIRA_ASSETS = '/assets';
      FS.mkdir('/data');
      FS.mount(IDBFS, {}, '/data');
      // Written through: a file put in place, moved or deleted goes to IndexedDB at once
      // (at most four times a second), so a closed tab loses nothing.
      ['rename', 'unlink', 'rmdir', 'mkdir', 'write', 'truncate', 'ftruncate'].forEach(function (name) {
        var call = FS[name];
        FS[name] = function () {
          Module.storage.changed = true;
          return call.apply(FS, arguments);
        };
      });
      setInterval(function () {
        if (Module.storage.changed) { Module.storage.changed = false; Module.saveFiles(); }
      }, 250);
      addRunDependency('saved-files');
      FS.syncfs(true, function (error) {
        if (error) console.log('storage: cannot read the saved files: ' + error);
        removeRunDependency('saved-files');
      });
    }],
  };
})();

Module.storage = { busy: false, again: false, changed: false };
Module.saveFiles = function () {
  var s = Module.storage;
  if (s.busy) { s.again = true; return; }
  s.busy = true;
  FS.syncfs(false, function (error) {
    if (error) console.log('storage: cannot save: ' + error);
    s.busy = false;
    if (s.again) { s.again = false; Module.saveFiles(); }
  });
};
document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'hidden' && window.FS) Module.saveFiles();
});

// The text dialogs: the game opens this field with the dialog's text, and the dialog's
// text follows the field's, whatever changed it: typed letters, a phone keyboard's
// composed and corrected words, erasing, pasting, a finger moving the cursor.
Module.textField = (function () {
  var field = document.getElementById('text-field');
  var changed = false, number = false;
  // The field edits its own text: only Enter, Escape and Tab reach the game (which answers
  // the dialog with them); the rest stays here, so that nothing erases or types twice.
  field.addEventListener('keydown', function (e) {
    if (e.key !== 'Enter' && e.key !== 'Escape' && e.key !== 'Tab') e.stopPropagation();
  });
  field.addEventListener('keypress', function (e) { e.stopPropagation(); });
  field.addEventListener('input', function () {
    if (number) {
      var kept = field.value.replace(/[^0-9.\-]/g, '');
      if (kept !== field.value) field.value = kept;
    }
    changed = true;
  });
  return {
    open: function (text, password, isNumber) {
      number = isNumber;
      field.type = password ? 'password' : 'text';
      field.inputMode = isNumber ? 'decimal' : 'text';
      field.value = text;
      changed = false;
      field.style.display = 'block';
      field.focus();
      field.setSelectionRange(text.length, text.length);
    },
    close: function () {
      field.blur();
      field.style.display = 'none';
      document.getElementById('canvas').focus();
    },
    // The field's text when it changed since the last call, else null.
    take: function () {
      if (!changed) return null;
      changed = false;
      return field.value;
    },
  };
})();

// A phone's Back (the button or the gesture) is the game's Back: the page keeps one step of
// history of its own to take it.
Module.backPresses = 0;
history.pushState({game: true}, '');
window.addEventListener('popstate', function () {
  Module.backPresses++;
  history.pushState({game: true}, '');
});

// The game's log lines. A new build kept by the offline copy starts when the game is back
// at its title screen, where nothing is under way.
Module.newBuildKept = false;
Module.gameSaid = function (text) {
  console.log(text);
  if (Module.newBuildKept && text === 'screen: title_screen') {
    console.log('offline copy: starting the new build');
    Module.saveFiles();
    setTimeout(function () { location.reload(); }, 500);
  }
};

if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  navigator.serviceWorker.register('service-worker.js').catch(function (error) {
    console.log('offline copy: ' + error);
  });
  navigator.serviceWorker.addEventListener('message', function (event) {
    if (event.data !== 'new build kept') return;
    console.log('offline copy: a new build is kept; it starts at the title screen');
    Module.newBuildKept = true;
  });
}

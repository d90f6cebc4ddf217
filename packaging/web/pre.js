// The page's side of the game, run before it starts: its canvas, its arguments from the
// page's address, its assets' folders, and its stored files (preferences, the login key,
// the outbox of cleared levels, the picture cache) in the browser's IndexedDB.
Module['canvas'] = Module['canvas'] || document.getElementById('canvas');
Module['arguments'] = Module['arguments'] || [];
(function () {
  // Only the bot's level count is taken from the address: any other option there would
  // let a link point the game elsewhere.
  var levels = new URLSearchParams(location.search).get('autoplay');
  if (levels !== null && /^[0-9]{1,4}$/.test(levels)) Module['arguments'].push('--autoplay', levels);
  Module['arguments'].push('--data-dir', '/persist');
})();

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  ENV['QUELLOR_ASSETS_DIR'] = '/quellor/assets';
  ENV['QUELLOR_GENERATED_DIR'] = '/quellor/generated/resources';
  FS.mkdir('/persist');
  FS.mount(IDBFS, {}, '/persist');
  addRunDependency('persist');
  FS.syncfs(true, function (error) {
    if (error) console.warn('quellor: stored files not read: ' + error);
    removeRunDependency('persist');
  });
});

// Written files are saved to IndexedDB a moment later, and when the page is left.
Module['postRun'] = Module['postRun'] || [];
Module['postRun'].push(function () {
  var saving = false, again = false;
  function save() {
    if (saving) { again = true; return; }
    saving = true;
    FS.syncfs(false, function (error) {
      if (error) console.warn('quellor: stored files not saved: ' + error);
      saving = false;
      if (again) { again = false; save(); }
    });
  }
  setInterval(save, 2000);
  addEventListener('pagehide', save);
  document.addEventListener('visibilitychange', function () { if (document.hidden) save(); });
  // The rest of the media, fetched once the game runs: flags and backgrounds, then the music.
  function load(names) {
    if (!names.length) return;
    var script = document.createElement('script');
    script.src = names[0] + '-data.js';
    script.onload = function () { load(names.slice(1)); };
    document.body.appendChild(script);
  }
  load(['more', 'music']);
});

// Runs inside the game's module before main(): the command line from the
// page's address, where the assets and the font are, and the data folder on
// IndexedDB so progress outlives the tab.
(function () {
  var query = (typeof location !== 'undefined' && location.search) || '';
  // "?--level+3" and "?--level%203" are both "--level 3".
  var args = decodeURIComponent(query.replace(/^\?/, '').replace(/\+/g, ' '))
    .split(/\s+/)
    .filter(function (a) { return a.length > 0; });
  Module['arguments'] = args;

  var dataDir = '/home/web_user/.local/share/cargorun';
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    ENV['CARGORUN_DATA'] = '/assets';
    ENV['CARGORUN_FONT'] = '/assets/font.ttf';
    FS.mkdirTree(dataDir);
    FS.mount(IDBFS, {}, dataDir);
    addRunDependency('cargorun-data');
    FS.syncfs(true, function (err) {
      if (err) console.warn('cargorun: stored progress could not be read: ' + err);
      removeRunDependency('cargorun-data');
    });
  });

  // Copies the data folder to IndexedDB. A copy asked for while one runs
  // follows it, so the last write is always in.
  var syncing = false, again = false;
  Module['persistData'] = function () {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('cargorun: progress could not be stored: ' + err);
      if (Module['onPersisted']) Module['onPersisted'](!err);
      if (again) { again = false; Module['persistData'](); }
    });
  };
  Module['persisting'] = function () { return syncing || again; };
})();

// The stored videos live in the page's storage (the data folder, see
// io/web/WebDataFolder.js); a browser may clear an origin's storage when
// space runs short unless the origin's storage is persistent, so the page
// asks for that once as it starts, and the log says what the browser answered.
// (The video player's library pulls this one into the program.)

mergeInto(LibraryManager.library, {
  $WebStorage__postset: "if (typeof document !== 'undefined' && !ENVIRONMENT_IS_PTHREAD) WebStorage.askPersistent();",
  $WebStorage: {
    askPersistent: function() {
      if (typeof navigator === 'undefined' || !navigator.storage || !navigator.storage.persist) {
        console.log('storage: the browser cannot keep the stored videos for sure (no persistent storage)');
        return;
      }
      navigator.storage.persisted().then(function(already) {
        return already || navigator.storage.persist();
      }).then(function(granted) {
        console.log('storage: persistent: ' + (granted ? 'yes' : 'no, the browser may clear the stored videos'));
      }).catch(function(e) {
        console.log('storage: persistent storage was not granted: ' + e.message);
      });
    },
  },
});

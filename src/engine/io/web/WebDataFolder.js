// The data folder of the web build: a folder of Emscripten's in-memory file
// system (MEMFS) at "/data", mirrored to an IndexedDB store so that it
// survives reloads and later visits. C++ sees plain files (engine::Files
// works unchanged); this library keeps the mirror.
//
// - Before main() runs, the stored files are loaded into the folder (a run
//   dependency holds main back), so the app finds them at its first frame.
// - Every change under the folder (a write, a truncation, a rename, a
//   removal) marks its path; soon after, one sync writes the marked files
//   whole, and removes the gone ones, in ONE readwrite transaction. A
//   transaction commits whole or not at all, so a reload during a sync
//   keeps the stored copy as it was: a file is its old or its new content,
//   never a part, as the desktop's rename promises. A file still open for
//   writing is stored once it is closed; a download's part file (NAME.part)
//   also while it streams in, from time to time (see partDue), so that a
//   download cut by a reload resumes.
// - The origin's storage quota (navigator.storage.estimate) bounds the
//   folder: a write that would go past it fails with ENOSPC, the full-disk
//   path of the desktop; statvfs on the folder tells the bytes still free.
//   A sync the browser refuses for its quota leaves the folder full until
//   a later sync succeeds.
// - Without IndexedDB (storage disabled, some private modes) the folder
//   works for the visit only; `Module.bcDataFolderPersistent` is false.

mergeInto(LibraryManager.library, {
  $WebDataFolder__deps: ['$FS', '$PATH'],
  $WebDataFolder__postset: 'WebDataFolder.install();',
  $WebDataFolder: {
    mount: '/data',
    dbName: 'bookcompanion-data',
    storeName: 'files',
    db: null,
    dirty: {},          // path -> true: changed since the last sync began
    openWriters: {},    // path -> count of streams open for writing
    syncing: false,
    again: false,
    timer: 0,
    quota: -1,          // bytes the origin may store; -1 unknown
    usage: 0,           // bytes it stores, at the last estimate
    grown: 0,           // bytes written into the folder since that estimate
    full: false,        // the browser refused a sync for its quota
    syncs: 0,           // syncs committed (tests read it)
    lastError: '',

    inFolder: function(path) {
      return typeof path === 'string' && (path === WebDataFolder.mount || path.indexOf(WebDataFolder.mount + '/') === 0);
    },

    absolute: function(path) {
      return PATH.normalize(path.charAt(0) === '/' ? path : FS.cwd() + '/' + path);
    },

    // Bytes a writer may still put into the folder; -1: unknown (no bound).
    freeBytes: function() {
      if (WebDataFolder.full) return 0;
      if (WebDataFolder.quota < 0) return -1;
      return Math.max(0, WebDataFolder.quota - WebDataFolder.usage - WebDataFolder.grown);
    },

    estimate: function() {
      if (typeof navigator === 'undefined' || !navigator.storage || !navigator.storage.estimate)
        return Promise.resolve();
      var grownBefore = WebDataFolder.grown;
      return navigator.storage.estimate().then(function(e) {
        WebDataFolder.quota = typeof e.quota === 'number' ? e.quota : -1;
        WebDataFolder.usage = e.usage || 0;
        WebDataFolder.grown = Math.max(0, WebDataFolder.grown - grownBefore);
      }, function() {});
    },

    markDirty: function(path) {
      WebDataFolder.dirty[path] = true;
      WebDataFolder.schedule();
    },

    schedule: function() {
      if (WebDataFolder.timer || !WebDataFolder.db) return;
      WebDataFolder.timer = setTimeout(function() {
        WebDataFolder.timer = 0;
        WebDataFolder.sync();
      }, 50);
    },

    // Writes what changed in one transaction; a sync asked for meanwhile runs after it.
    sync: function(done) {
      var self = WebDataFolder;
      if (!self.db) { if (done) done(false); return; }
      if (self.syncing) { self.again = true; if (done) self.waiters.push(done); return; }
      var paths = Object.keys(self.dirty).filter(function(p) { return !self.openWriters[p] || self.partDue(p); });
      // A part still being written that is not due yet is looked at again soon.
      if (Object.keys(self.dirty).some(function(p) { return self.openWriters[p] && paths.indexOf(p) < 0; }))
        self.later();
      if (!paths.length) { if (done) done(true); return; }
      paths.forEach(function(p) { delete self.dirty[p]; });
      // Take every content now, in this one task, so the transaction stores
      // one moment of the folder.
      var puts = [], deletes = [];
      paths.forEach(function(path) {
        var node = null;
        try { node = FS.lookupPath(path, {follow: false}).node; } catch (e) {}
        if (node && FS.isFile(node.mode))
          puts.push({path: path, contents: FS.readFile(path), mtime: node.timestamp, mode: node.mode});
        else if (!node) {
          deletes.push(path);
          delete self.partStored[path];
        }
      });
      self.syncing = true;
      var finish = function(ok, error) {
        self.syncing = false;
        if (ok) {
          self.syncs++;
          self.full = false;
          self.lastError = '';
        } else {
          // Keep the paths for the next sync.
          paths.forEach(function(p) { self.dirty[p] = true; });
          self.lastError = error;
          if (/quota/i.test(error)) self.full = true;
          console.error('The data folder could not be stored: ' + error);
        }
        self.estimate().then(function() {
          var waiters = self.waiters; self.waiters = [];
          if (done) done(ok);
          waiters.forEach(function(w) { w(ok); });
          if (self.again) { self.again = false; self.sync(); }
        });
      };
      var tx;
      try {
        tx = self.db.transaction([self.storeName], 'readwrite');
        var store = tx.objectStore(self.storeName);
        puts.forEach(function(p) {
          store.put({contents: p.contents, mtime: p.mtime, mode: p.mode}, p.path.slice(self.mount.length + 1));
        });
        deletes.forEach(function(p) { store.delete(p.slice(self.mount.length + 1)); });
      } catch (e) {
        finish(false, (e && e.name ? e.name + ': ' : '') + (e && e.message ? e.message : e));
        return;
      }
      tx.oncomplete = function() { finish(true); };
      // An aborted transaction stores nothing; its error says why (QuotaExceededError).
      tx.onabort = function() {
        var e = tx.error;
        finish(false, e ? e.name + ': ' + e.message : 'the transaction was aborted');
      };
    },
    waiters: [],

    // A download's part file (NAME.part) is stored while it is still being
    // written, so that a reload or a closed tab resumes it from what was
    // stored instead of from the start: each time it has grown by a quarter
    // of what is stored (and at least partMinBytes), at most every
    // partPeriodMs. Each store writes the part whole, so the growth step
    // keeps the bytes stored to a few times the file's length.
    partStored: {},   // path -> bytes of it stored, and when
    partMinBytes: 64 * 1024,
    partPeriodMs: 500,
    partDue: function(path) {
      if (!/\.part$/.test(path)) return false;
      var node = null;
      try { node = FS.lookupPath(path, {follow: false}).node; } catch (e) { return false; }
      var size = node.usedBytes || 0;
      var last = WebDataFolder.partStored[path] || {bytes: 0, at: 0};
      var now = Date.now();
      if (now - last.at < WebDataFolder.partPeriodMs) return false;
      if (size - last.bytes < Math.max(WebDataFolder.partMinBytes, last.bytes / 4)) return false;
      WebDataFolder.partStored[path] = {bytes: size, at: now};
      return true;
    },
    later: function() {
      if (WebDataFolder.laterTimer) return;
      WebDataFolder.laterTimer = setTimeout(function() {
        WebDataFolder.laterTimer = 0;
        WebDataFolder.schedule();
      }, WebDataFolder.partPeriodMs);
    },
    laterTimer: 0,

    // Opens the store and loads every file into the folder; calls `done` either way.
    load: function(done) {
      var self = WebDataFolder;
      FS.mkdirTree(self.mount);
      var idb = typeof indexedDB !== 'undefined' ? indexedDB : null;
      var fail = function(why) {
        console.warn('The data folder is kept for this visit only: ' + why);
        Module['bcDataFolderPersistent'] = false;
        done();
      };
      if (!idb) return fail('this browser gives the page no IndexedDB');
      var req;
      try { req = idb.open(self.dbName, 1); } catch (e) { return fail(e.message || String(e)); }
      req.onupgradeneeded = function() { req.result.createObjectStore(self.storeName); };
      req.onerror = function() { fail(req.error ? req.error.message : 'IndexedDB does not open'); };
      req.onblocked = function() { fail('IndexedDB is held by another tab of an older version'); };
      req.onsuccess = function() {
        var db = req.result;
        var tx = db.transaction([self.storeName], 'readonly');
        var store = tx.objectStore(self.storeName);
        var keys = store.getAllKeys(), values = store.getAll();
        tx.oncomplete = function() {
          for (var i = 0; i < keys.result.length; i++) {
            var path = self.mount + '/' + keys.result[i];
            var entry = values.result[i];
            try {
              FS.mkdirTree(PATH.dirname(path));
              FS.writeFile(path, entry.contents);
              var node = FS.lookupPath(path).node;
              node.timestamp = entry.mtime;
            } catch (e) {
              console.warn('The stored file ' + path + ' could not be restored: ' + e);
            }
          }
          self.dirty = {}; // what was just loaded is stored already
          self.db = db;
          db.onversionchange = function() { db.close(); self.db = null; };
          Module['bcDataFolderPersistent'] = true;
          self.estimate().then(done);
        };
        tx.onabort = function() { fail(tx.error ? tx.error.message : 'the stored files could not be read'); };
      };
    },

    // Wraps the file system calls that change files, to mark what changed
    // and to hold writes to the quota.
    hook: function() {
      var self = WebDataFolder;
      var write = FS.write, open = FS.open, close = FS.close, rename = FS.rename, unlink = FS.unlink,
          truncate = FS.truncate, ftruncate = FS.ftruncate;
      FS.write = function(stream, buffer, offset, length, position, canOwn) {
        if (stream && self.inFolder(stream.path) && length > 0) {
          var at = typeof position === 'number' ? position
                 : ((stream.flags & {{{ cDefine('O_APPEND') }}}) ? stream.node.usedBytes : stream.position);
          var growth = Math.max(0, at + length - (stream.node.usedBytes || 0));
          var free = self.freeBytes();
          if (growth > 0 && free >= 0 && growth > free)
            throw new FS.ErrnoError({{{ cDefine('ENOSPC') }}});
          var n = write.apply(this, arguments);
          self.grown += growth;
          self.markDirty(stream.path);
          return n;
        }
        return write.apply(this, arguments);
      };
      FS.open = function(path, flags, mode, fd_start, fd_end) {
        var stream = open.apply(this, arguments);
        if (self.inFolder(stream.path) && (stream.flags & {{{ cDefine('O_ACCMODE') }}}) !== {{{ cDefine('O_RDONLY') }}}) {
          self.openWriters[stream.path] = (self.openWriters[stream.path] || 0) + 1;
          stream.bcWriter = true;
          self.markDirty(stream.path);
        }
        return stream;
      };
      FS.close = function(stream) {
        var path = stream.path, writer = stream.bcWriter;
        try {
          return close.apply(this, arguments);
        } finally {
          if (writer) {
            stream.bcWriter = false;
            if (--self.openWriters[path] <= 0) delete self.openWriters[path];
            self.markDirty(path);
          }
        }
      };
      FS.rename = function(from, to) {
        var r = rename.apply(this, arguments);
        var a = self.absolute(from), b = self.absolute(to);
        if (self.inFolder(a)) self.markDirty(a);
        if (self.inFolder(b)) self.markDirty(b);
        return r;
      };
      FS.unlink = function(path) {
        var r = unlink.apply(this, arguments);
        var a = self.absolute(path);
        if (self.inFolder(a)) self.markDirty(a);
        return r;
      };
      FS.truncate = function(path, len) {
        var r = truncate.apply(this, arguments);
        if (typeof path === 'string' && self.inFolder(self.absolute(path))) self.markDirty(self.absolute(path));
        return r;
      };
      FS.ftruncate = function(fd, len) {
        var r = ftruncate.apply(this, arguments);
        var stream = FS.getStream(fd);
        if (stream && self.inFolder(stream.path)) self.markDirty(stream.path);
        return r;
      };
    },

    install: function() {
      if (typeof window === 'undefined' && typeof document === 'undefined') return; // a worker: the main thread owns the folder
      addOnPreRun(function() {
        addRunDependency('bc-data-folder');
        WebDataFolder.load(function() {
          WebDataFolder.hook();
          removeRunDependency('bc-data-folder');
        });
      });
      // Leaving the page: store what is still waiting.
      var flush = function() { if (WebDataFolder.timer) { clearTimeout(WebDataFolder.timer); WebDataFolder.timer = 0; } WebDataFolder.sync(); };
      addEventListener('pagehide', flush);
      document.addEventListener('visibilitychange', function() { if (document.visibilityState === 'hidden') flush(); });
      Module['bcDataFolder'] = WebDataFolder;
    },
  },

  bc_data_folder_persistent__deps: ['$WebDataFolder'],
  bc_data_folder_persistent: function() {
    return WebDataFolder.db ? 1 : 0;
  },

  bc_data_folder_flush__deps: ['$WebDataFolder'],
  bc_data_folder_flush: function() {
    WebDataFolder.sync();
  },

  // statvfs: the folder's file system tells the quota's free bytes;
  // elsewhere the usual made-up figures.
  __syscall_statfs64__deps: ['$WebDataFolder'],
  __syscall_statfs64__proxy: 'sync',
  __syscall_statfs64: function(path, size, buf) {
    path = SYSCALLS.getStr(path);
    var bsize = 4096, blocks = 1000000, avail = 500000;
    if (WebDataFolder.inFolder(WebDataFolder.absolute(path))) {
      var free = WebDataFolder.freeBytes();
      if (free >= 0) {
        avail = Math.floor(free / bsize);
        blocks = Math.max(avail, Math.floor(WebDataFolder.quota / bsize));
      }
    }
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_bsize, 'bsize', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_frsize, 'bsize', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_blocks, 'blocks', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_bfree, 'avail', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_bavail, 'avail', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_files, 'FS.nextInode', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_ffree, '1000000', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_fsid, '42', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_flags, '2', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_namelen, '255', 'i32') }}};
    return 0;
  },
});

// The data folder of the web build: a folder of Emscripten's in-memory file
// system (MEMFS) at "/data", mirrored to an IndexedDB database so that it
// survives reloads and later visits. C++ sees plain files (engine::Files
// works unchanged); this library keeps the mirror.
//
// - Small files (catalogue, settings, icons) are kept whole, in memory and
//   as one record each in the "files" store. Before main() runs they are
//   loaded into the folder (a run dependency holds main back), so the app
//   finds them at its first frame.
// - Big files (from bigBytes on: videos and the part files of their
//   downloads) are kept in the "pieces" store as pieces of at most
//   chunkBytes, keyed [file id, first byte, end byte], with a small entry
//   {id, size, mtime} under the file's path in "files". They are not loaded
//   at page start: the folder lists them with their true size and holds
//   none of their bytes. Written bytes stay in memory only until a sync has
//   stored them; reads fetch the pieces they need (see BigFile below). A
//   rename gives the same id a new entry, so renaming a part over its
//   video moves no bytes.
// - Every change under the folder (a write, a truncation, a rename, a
//   removal) marks its path; soon after, one sync stores what changed (a
//   small file whole, the new bytes of a big one) and removes what is gone,
//   in ONE readwrite transaction. A transaction commits whole or not at
//   all, so a reload during a sync keeps the stored copy as it was: a file
//   is its old or its new content, never a part, as the desktop's rename
//   promises. A file still open for writing is stored once it is closed; a
//   download's part file (NAME.part) also while it streams in (see partDue),
//   so that a download cut by a reload resumes.
// - The origin's storage quota (navigator.storage.estimate) bounds the
//   folder: a write that would go past it fails with ENOSPC, the full-disk
//   path of the desktop; statvfs on the folder tells the bytes still free.
//   A sync the browser refuses for its quota leaves the folder full until
//   a later sync succeeds.
// - Without IndexedDB (storage disabled, some private modes) the folder
//   works for the visit only, every file in memory;
//   `Module.bcDataFolderPersistent` is false.

mergeInto(LibraryManager.library, {
  $WebDataFolder__deps: ['$FS', '$PATH', '$MEMFS'],
  $WebDataFolder__postset: 'WebDataFolder.install();',
  $WebDataFolder: {
    mount: '/data',
    dbName: 'bookcompanion-data',
    dbVersion: 2,
    storeName: 'files',   // relative path -> a small file {contents, mtime, mode} or a big one's {big, id, size, mtime, mode}
    pieceStore: 'pieces', // [id, start, end] -> the big file's bytes [start, end)
    chunkBytes: 1024 * 1024, // the most bytes of a stored piece, and of one slot in memory
    cacheSlots: 4,        // slots read from the store kept in memory (the oldest go first)
    db: null,
    dirty: {},          // path -> true: changed since the last sync began
    openWriters: {},    // path -> count of streams open for writing
    syncing: false,
    again: false,
    timer: 0,
    quota: -1,          // bytes the origin may store; -1 unknown
    usage: 0,           // bytes it stores, at the last estimate
    estimated: null,    // the page start's estimate (a promise), asked while the program downloads
    grown: 0,           // bytes written into the folder since that estimate
    full: false,        // the browser refused a sync for its quota
    syncs: 0,           // syncs committed (tests read it)
    lastError: '',
    // What the store holds, as of the last committed sync.
    entryIds: {},       // relative path -> id of the big file stored there
    pieces: {},         // id -> its stored pieces [{start, end}], in order, disjoint
    nodes: {},          // id -> the big file's node in the folder
    gone: {},           // ids whose pieces no entry names (removed at the next sync)
    nextId: 1,
    cache: [],          // [node, index] of slots read from the store, oldest first
    // Bytes and records put into IndexedDB, and bytes read back from it (tests read these).
    stats: {bytesStored: 0, recordsStored: 0, bytesFetched: 0},

    inFolder: function(path) {
      return typeof path === 'string' && (path === WebDataFolder.mount || path.indexOf(WebDataFolder.mount + '/') === 0);
    },

    absolute: function(path) {
      return PATH.normalize(path.charAt(0) === '/' ? path : FS.cwd() + '/' + path);
    },

    relative: function(path) {
      return path.slice(WebDataFolder.mount.length + 1);
    },

    // Videos and the part files of their downloads are the folder's big
    // files; everything else (catalogue, settings, icons and their own
    // part files) is small and stays whole in memory, where the main
    // thread may read it at once.
    isBigName: function(path) {
      return /\.(mp4|m4v|mov|webm|mkv)(\.part)?$/i.test(path);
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

    // ---- Big files ------------------------------------------------------
    // A big file's node has no `contents`; its `usedBytes` is its size, and
    // `bcBig.slots` holds the bytes in memory, per chunk of chunkBytes: a
    // slot {data, lo, hi, dlo, dhi, stamp} knows the bytes [lo, hi) of its
    // chunk, of which [dlo, dhi) are not stored yet. Every other byte is in
    // the store only. A sync stores the dirty bytes as new pieces (a full
    // chunk already in several goes as one) and trims the stored pieces they
    // cover, so each sync writes about what changed since the last one;
    // once stored, slots are let go (the last one of a file still being
    // written stays, for the next appends). Reads on the main thread must
    // find their bytes in memory: `ensure` fetches them first
    // (asynchronously), as `openReader` and the worker threads' reads do.

    slot: function(node, k) {
      var big = node.bcBig;
      var s = big.slots[k];
      if (!s) s = big.slots[k] = {data: new Uint8Array(WebDataFolder.chunkBytes), lo: 0, hi: 0, dlo: 0, dhi: 0, stamp: 0};
      return s;
    },

    makeBig: function(node, id) {
      var self = WebDataFolder;
      var bytes = node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
      var size = bytes.length;
      node.bcBig = {id: id, slots: {}, stamp: 0};
      node.contents = null;
      node.usedBytes = 0;
      node.node_ops = self.bigNodeOps();
      node.stream_ops = self.bigStreamOps();
      FS.streams.forEach(function(s) { if (s && s.node === node) s.stream_ops = node.stream_ops; });
      self.nodes[id] = node;
      self.nextId = Math.max(self.nextId, id + 1);
      if (size) self.bigWrite({node: node}, bytes, 0, size, 0);
      return node;
    },

    // A node of the folder for a big file the store holds: its size, none of its bytes.
    storedBig: function(node, id, size) {
      WebDataFolder.makeBig(node, id);
      node.usedBytes = size;
      return node;
    },

    bigNodeOps: function() {
      var self = WebDataFolder;
      if (!self.nodeOps) {
        self.nodeOps = Object.assign({}, MEMFS.ops_table.file.node, {
          setattr: function(node, attr) {
            if (attr.mode !== undefined) node.mode = attr.mode;
            if (attr.timestamp !== undefined) node.timestamp = attr.timestamp;
            if (attr.size !== undefined) self.bigResize(node, attr.size);
          },
        });
      }
      return self.nodeOps;
    },

    bigStreamOps: function() {
      var self = WebDataFolder;
      if (!self.streamOps) {
        self.streamOps = Object.assign({}, MEMFS.ops_table.file.stream, {
          read: function(stream, buffer, offset, length, position) {
            return self.bigRead(stream.node, buffer, offset, length, position);
          },
          write: function(stream, buffer, offset, length, position) {
            return self.bigWrite(stream, buffer, offset, length, position);
          },
          allocate: function(stream, offset, length) {
            if (offset + length > stream.node.usedBytes) self.bigResize(stream.node, offset + length);
          },
          mmap: function() { throw new FS.ErrnoError({{{ cDefine('ENODEV') }}}); },
          msync: function() { throw new FS.ErrnoError({{{ cDefine('ENODEV') }}}); },
        });
      }
      return self.streamOps;
    },

    // Whether the bytes [a, b) of the file are all in memory.
    resident: function(node, a, b) {
      var C = WebDataFolder.chunkBytes, slots = node.bcBig.slots;
      b = Math.min(b, node.usedBytes);
      for (var k = Math.floor(a / C); k * C < b; k++) {
        var s = slots[k];
        var from = Math.max(a, k * C) - k * C, to = Math.min(b, (k + 1) * C) - k * C;
        if (!s || s.lo > from || s.hi < to) return false;
      }
      return true;
    },

    bigRead: function(node, buffer, offset, length, position) {
      var self = WebDataFolder, C = self.chunkBytes;
      var size = node.usedBytes;
      if (position >= size || length <= 0) return 0;
      var end = Math.min(size, position + length);
      if (!self.resident(node, position, end)) {
        if (!self.warnedRead) {
          self.warnedRead = true;
          console.warn('The data folder: a read of a stored video on the main thread finds its bytes not in memory ' +
                       '(read it with openReader, or off the main thread)');
        }
        throw new FS.ErrnoError({{{ cDefine('EIO') }}});
      }
      for (var at = position; at < end;) {
        var k = Math.floor(at / C), s = node.bcBig.slots[k];
        var to = Math.min(end, (k + 1) * C);
        buffer.set(s.data.subarray(at - k * C, to - k * C), offset + (at - position));
        at = to;
      }
      return end - position;
    },

    // Writes land whole or not at all: every slot the write touches must be
    // able to take it first. A slot can take bytes that join what it knows
    // (bytes past the file's end count as known zeros); bytes of the file
    // that are only in the store and that the write leaves between would
    // be lost, so such a write fails (EIO). The app only appends to big
    // files, or writes them anew.
    bigWrite: function(stream, buffer, offset, length, position) {
      var self = WebDataFolder, C = self.chunkBytes;
      var node = stream.node, big = node.bcBig;
      if (!length) return 0;
      var size = node.usedBytes, end = position + length;
      var plans = [];
      for (var k = Math.floor(position / C); k * C < end; k++) {
        var a = Math.max(position, k * C) - k * C, b = Math.min(end, (k + 1) * C) - k * C;
        var inFile = Math.max(0, Math.min(C, size - k * C)); // the chunk's bytes before the write
        var s = big.slots[k];
        var from = a > inFile ? inFile : a; // [inFile, a) are zeros
        var lo = from, hi = b;
        if (s && s.hi > s.lo) {
          var joins = from <= s.hi && s.lo <= b;
          if (!joins) {
            self.warnWrite(node);
            throw new FS.ErrnoError({{{ cDefine('EIO') }}});
          }
          lo = Math.min(lo, s.lo);
          hi = Math.max(hi, s.hi);
        }
        plans.push({k: k, a: a, b: b, from: from, lo: lo, hi: hi});
      }
      plans.forEach(function(p) {
        var s = self.slot(node, p.k);
        if (p.from < p.a) s.data.fill(0, p.from, p.a);
        s.data.set(buffer.subarray(offset + (p.k * C + p.a - position), offset + (p.k * C + p.b - position)), p.a);
        var dirty = s.dhi > s.dlo;
        s.dlo = dirty ? Math.min(s.dlo, p.from) : p.from;
        s.dhi = dirty ? Math.max(s.dhi, p.b) : p.b;
        s.lo = p.lo;
        s.hi = p.hi;
        s.stamp = ++big.stamp;
      });
      node.usedBytes = Math.max(size, end);
      node.timestamp = Date.now();
      return length;
    },

    warnWrite: function(node) {
      console.warn('The data folder: a write into the middle of a stored video, away from the bytes in memory, ' +
                   'is refused');
    },

    bigResize: function(node, size) {
      var self = WebDataFolder, C = self.chunkBytes, slots = node.bcBig.slots;
      var old = node.usedBytes;
      if (size < old) {
        Object.keys(slots).forEach(function(key) {
          var k = Number(key), s = slots[k];
          var valid = size - k * C;
          if (valid <= 0) { delete slots[k]; return; }
          if (s.hi > valid) s.hi = Math.max(s.lo, valid);
          if (s.dhi > valid) s.dhi = Math.max(s.dlo, valid);
          if (s.hi <= s.lo) delete slots[k];
        });
        node.usedBytes = size;
      } else if (size > old) {
        var zeros = new Uint8Array(Math.min(C, size - old));
        for (var at = old; at < size; at += zeros.length)
          self.bigWrite({node: node}, zeros, 0, Math.min(zeros.length, size - at), at);
      }
      node.timestamp = Date.now();
    },

    // Brings the bytes [a, b) of a big file into memory; null when they are
    // there already, else a promise (rejected when the store cannot give them).
    ensure: function(node, a, b) {
      var self = WebDataFolder;
      if (!node.bcBig || self.resident(node, a, b)) return null;
      var attempt = function(left) {
        return self.fetchSlots(node, a, b).catch(function(e) {
          if (left > 0 && e && e.changed) return attempt(left - 1);
          throw e;
        });
      };
      return attempt(2);
    },

    fetchSlots: function(node, a, b) {
      var self = WebDataFolder, C = self.chunkBytes, big = node.bcBig;
      var id = big.id, size = node.usedBytes;
      b = Math.min(b, size);
      self.trimCache();
      return new Promise(function(resolve, reject) {
        if (!self.db) { reject(new Error('the data folder has no store')); return; }
        var ks = [];
        for (var k = Math.floor(a / C); k * C < b; k++) {
          var s = big.slots[k];
          var valid = Math.min(C, size - k * C);
          if (!s || s.lo > 0 || s.hi < valid) ks.push(k);
        }
        var list = self.pieces[id] || [];
        var wanted = list.filter(function(p) {
          return ks.some(function(k) { return p.start < Math.min((k + 1) * C, size) && p.end > k * C; });
        });
        var got = [];
        var tx;
        try {
          tx = self.db.transaction([self.pieceStore], 'readonly');
          var store = tx.objectStore(self.pieceStore);
          wanted.forEach(function(p) {
            var r = store.get([id, p.start, p.end]);
            r.onsuccess = function() { got.push({start: p.start, end: p.end, data: r.result}); };
          });
        } catch (e) {
          reject(e);
          return;
        }
        tx.oncomplete = function() {
          if (got.some(function(g) { return !g.data; })) {
            var e = new Error('the stored pieces changed while they were read');
            e.changed = true;
            reject(e);
            return;
          }
          ks.forEach(function(k) {
            var valid = Math.min(C, node.usedBytes - k * C);
            if (valid <= 0) return;
            var fresh = !big.slots[k];
            var s = self.slot(node, k);
            var keepLo = s.hi > s.lo ? s.lo : valid, keepHi = s.hi > s.lo ? s.hi : valid;
            // The bytes written since (the slot's own) win over the stored ones.
            got.forEach(function(g) {
              var from = Math.max(g.start, k * C), to = Math.min(g.end, k * C + valid);
              for (var seg = 0; seg < 2; seg++) {
                var x = seg ? Math.max(from, k * C + keepHi) : from;
                var y = seg ? to : Math.min(to, k * C + keepLo);
                if (x < y) s.data.set(g.data.subarray(x - g.start, y - g.start), x - k * C);
              }
            });
            s.lo = 0;
            s.hi = Math.max(s.hi, valid);
            if (fresh) self.cache.push([node, k]);
          });
          got.forEach(function(g) { self.stats.bytesFetched += g.data.length; });
          resolve();
        };
        tx.onabort = function() { reject(tx.error || new Error('the stored video could not be read')); };
      });
    },

    // Lets go of the slots read from the store beyond cacheSlots (not those
    // written since).
    trimCache: function() {
      var self = WebDataFolder;
      while (self.cache.length > self.cacheSlots) {
        var entry = self.cache.shift(), node = entry[0], k = entry[1];
        var s = node.bcBig && node.bcBig.slots[k];
        if (s && s.dhi <= s.dlo && !self.keepsTail(node, k)) delete node.bcBig.slots[k];
      }
    },

    // The last slot of a file open for writing stays in memory: the next
    // appends join it, and it is stored whole once it is full.
    keepsTail: function(node, k) {
      return node.bcWriters > 0 && k === Math.floor(Math.max(0, node.usedBytes - 1) / WebDataFolder.chunkBytes);
    },

    // Whether a node is still in the folder's tree.
    linked: function(node) {
      for (var n = node; n && n.parent && n.parent !== n; n = n.parent) {
        if (!n.parent.contents || n.parent.contents[n.name] !== n) return false;
      }
      return true;
    },

    // Bytes the folder holds in memory: small files whole, big files' slots.
    memoryBytes: function(path) {
      var self = WebDataFolder;
      var count = function(node) {
        if (!node) return 0;
        if (FS.isDir(node.mode)) return Object.keys(node.contents).reduce(function(n, name) { return n + count(node.contents[name]); }, 0);
        if (node.bcBig) return Object.keys(node.bcBig.slots).length * self.chunkBytes;
        return node.contents ? node.contents.length : 0;
      };
      try { return count(FS.lookupPath(path || self.mount).node); } catch (e) { return 0; }
    },

    piecesPerChunk: 4,
    piecesIn: function(id, k) {
      var C = WebDataFolder.chunkBytes;
      return (WebDataFolder.pieces[id] || []).filter(function(p) { return p.start < (k + 1) * C && p.end > k * C; }).length;
    },

    // The store's side of a big file at this sync: its entry and its dirty bytes.
    snapshotBig: function(path, node) {
      var self = WebDataFolder, C = self.chunkBytes, big = node.bcBig, size = node.usedBytes;
      var news = [], written = [];
      Object.keys(big.slots).map(Number).sort(function(x, y) { return x - y; }).forEach(function(k) {
        var s = big.slots[k];
        var valid = Math.min(C, size - k * C);
        if (s.dhi > valid) s.dhi = Math.max(s.dlo, valid);
        if (s.dhi <= s.dlo) return;
        var a = s.dlo, b = s.dhi;
        // A full chunk known whole goes as one piece when its stored pieces
        // are many (a slow download stores a few KB at a time), so that
        // reading it back stays one record or a few.
        if (s.lo === 0 && s.hi >= C && valid === C && self.piecesIn(big.id, k) >= self.piecesPerChunk) { a = 0; b = C; }
        news.push({start: k * C + a, end: k * C + b, data: s.data.slice(a, b)});
        written.push({k: k, stamp: s.stamp});
      });
      return {path: path, node: node, id: big.id, size: size, news: news, written: written,
              entry: {big: true, id: big.id, size: size, mtime: node.timestamp, mode: node.mode}};
    },

    // What the stored pieces of a file become when `news` are stored over
    // them and it is `size` long: the ones to delete, the ones to cut down
    // (read and put again in part), and the list after.
    planPieces: function(list, news, size) {
      var covers = news.map(function(n) { return [n.start, n.end]; }).concat([[size, Infinity]]);
      covers.sort(function(x, y) { return x[0] - y[0]; });
      var deletes = [], trims = [], after = [];
      list.forEach(function(p) {
        var rest = [], at = p.start;
        covers.forEach(function(c) {
          if (c[1] <= at || c[0] >= p.end) return;
          if (c[0] > at) rest.push({start: at, end: c[0]});
          at = Math.max(at, c[1]);
        });
        if (at < p.end) rest.push({start: at, end: p.end});
        if (rest.length === 1 && rest[0].start === p.start && rest[0].end === p.end) after.push(p);
        else if (!rest.length) deletes.push(p);
        else { trims.push({piece: p, rest: rest}); after.push.apply(after, rest); }
      });
      news.forEach(function(n) { after.push({start: n.start, end: n.end}); });
      after.sort(function(x, y) { return x.start - y.start; });
      return {deletes: deletes, trims: trims, after: after};
    },

    // ---- Storing ----------------------------------------------------------

    // Writes what changed in one transaction; a sync asked for meanwhile runs after it.
    sync: function(done) {
      var self = WebDataFolder;
      if (!self.db) { if (done) done(false); return; }
      if (self.syncing) { self.again = true; if (done) self.waiters.push(done); return; }
      var paths = Object.keys(self.dirty).filter(function(p) { return !self.openWriters[p] || self.partDue(p); });
      // A part still being written that is not due yet is looked at again soon.
      if (Object.keys(self.dirty).some(function(p) { return self.openWriters[p] && paths.indexOf(p) < 0; }))
        self.later();
      if (!paths.length && !Object.keys(self.gone).length) { if (done) done(true); return; }
      paths.forEach(function(p) { delete self.dirty[p]; });
      // Take every content now, in this one task, so the transaction stores
      // one moment of the folder.
      var puts = [], bigs = [], deletes = [];
      paths.forEach(function(path) {
        var node = null;
        try { node = FS.lookupPath(path, {follow: false}).node; } catch (e) {}
        if (node && FS.isFile(node.mode)) {
          if (node.bcBig) bigs.push(self.snapshotBig(path, node));
          else puts.push({path: path, contents: FS.readFile(path), mtime: node.timestamp, mode: node.mode});
        } else if (!node) {
          deletes.push(path);
          delete self.partStored[path];
        }
      });
      // The stored ids no entry names after this sync lose their pieces,
      // unless a file of the folder still has that id (it is stored later).
      var entryIds = Object.assign({}, self.entryIds);
      var candidates = Object.assign({}, self.gone);
      var change = function(path, id) {
        var rel = self.relative(path), old = entryIds[rel];
        if (old !== undefined && old !== id) candidates[old] = true;
        if (id === undefined) delete entryIds[rel]; else entryIds[rel] = id;
      };
      puts.forEach(function(p) { change(p.path); });
      deletes.forEach(function(p) { change(p); });
      bigs.forEach(function(b) { change(b.path, b.id); });
      var named = {};
      Object.keys(entryIds).forEach(function(rel) { named[entryIds[rel]] = true; });
      var dropped = Object.keys(candidates).map(Number).filter(function(id) {
        var node = self.nodes[id];
        return !named[id] && !(node && self.linked(node));
      });
      var plans = bigs.map(function(b) { return self.planPieces(self.pieces[b.id] || [], b.news, b.size); });
      var stored = {bytes: 0, records: 0};
      self.syncing = true;
      var finish = function(ok, error) {
        self.syncing = false;
        if (ok) {
          self.syncs++;
          self.full = false;
          self.lastError = '';
          self.entryIds = entryIds;
          bigs.forEach(function(b, i) {
            self.pieces[b.id] = plans[i].after;
            // Stored bytes leave memory, unless written again meanwhile.
            var slots = b.node.bcBig.slots;
            b.written.forEach(function(w) {
              var s = slots[w.k];
              if (s && s.stamp === w.stamp) s.dlo = s.dhi = 0;
            });
            Object.keys(slots).forEach(function(k) {
              var s = slots[k];
              if (s.dhi <= s.dlo && !self.keepsTail(b.node, Number(k))) delete slots[k];
            });
          });
          dropped.forEach(function(id) {
            delete self.pieces[id];
            delete self.gone[id];
            if (self.nodes[id] && !self.linked(self.nodes[id])) delete self.nodes[id];
          });
          Object.keys(self.nodes).forEach(function(id) {
            if (!self.linked(self.nodes[id]) && !named[id]) delete self.nodes[id];
          });
          self.stats.bytesStored += stored.bytes;
          self.stats.recordsStored += stored.records;
        } else {
          // Keep the paths for the next sync (the big files' bytes are still dirty).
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
        tx = self.db.transaction([self.storeName, self.pieceStore], 'readwrite');
        var files = tx.objectStore(self.storeName), pieces = tx.objectStore(self.pieceStore);
        var putPiece = function(id, start, end, data) {
          pieces.put(data, [id, start, end]);
          stored.bytes += data.length;
          stored.records++;
        };
        puts.forEach(function(p) {
          files.put({contents: p.contents, mtime: p.mtime, mode: p.mode}, self.relative(p.path));
          stored.bytes += p.contents.length;
          stored.records++;
        });
        deletes.forEach(function(p) { files.delete(self.relative(p)); });
        dropped.forEach(function(id) { pieces.delete(IDBKeyRange.bound([id], [id, []])); });
        bigs.forEach(function(b, i) {
          var plan = plans[i];
          plan.deletes.forEach(function(p) { pieces.delete([b.id, p.start, p.end]); });
          b.news.forEach(function(n) { putPiece(b.id, n.start, n.end, n.data); });
          plan.trims.forEach(function(t) {
            var key = [b.id, t.piece.start, t.piece.end];
            var r = pieces.get(key);
            r.onsuccess = function() {
              var data = r.result;
              pieces.delete(key);
              if (!data) return;
              t.rest.forEach(function(part) {
                putPiece(b.id, part.start, part.end, data.slice(part.start - t.piece.start, part.end - t.piece.start));
              });
            };
          });
          files.put(b.entry, self.relative(b.path));
          stored.records++;
        });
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
    // stored instead of from the start: each time it has grown by
    // partMinBytes, at most every partPeriodMs. Each store writes only the
    // bytes that came since the last one (the last, unfinished chunk of a
    // big file as far as it goes).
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
      if (size - last.bytes < WebDataFolder.partMinBytes) return false;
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

    // A reader of a file of the folder for the video player: {size,
    // read(start, end) -> promise of {bytes, size}, close()}, or {error}.
    // A big file's bytes come from the store as they are asked for.
    openReader: function(path) {
      var self = WebDataFolder;
      var node;
      try {
        node = FS.lookupPath(path).node;
      } catch (e) {
        return {error: 'The video file cannot be opened: ' + path};
      }
      if (!FS.isFile(node.mode)) return {error: 'The video file cannot be opened: ' + path};
      var closed = false;
      return {
        size: node.usedBytes,
        read: function(start, end) { // [start, end)
          var size = node.usedBytes;
          var length = Math.max(0, Math.min(end, size) - start);
          var copy = function() {
            if (closed) throw new Error('the video file was closed');
            var bytes = new Uint8Array(length);
            if (length) {
              if (node.bcBig) self.bigRead(node, bytes, 0, length, start);
              else bytes.set(node.contents.subarray(start, start + length));
            }
            return {bytes: bytes, size: size};
          };
          var pending = length ? self.ensure(node, start, start + length) : null;
          return pending ? pending.then(copy) : Promise.resolve().then(copy);
        },
        close: function() { closed = true; },
      };
    },

    // Opens the store and loads the small files into the folder, and the
    // big ones as their sizes; calls `done` either way.
    // Reads what the store holds: `then({db, keys, values, pieceKeys})`, or
    // `then({error})`. Started as the page's script runs, so the database's
    // round trips overlap the program's download instead of following it.
    read: function(then) {
      var self = WebDataFolder;
      var idb = typeof indexedDB !== 'undefined' ? indexedDB : null;
      if (!idb) return then({error: 'this browser gives the page no IndexedDB'});
      var req;
      try { req = idb.open(self.dbName, self.dbVersion); } catch (e) { return then({error: e.message || String(e)}); }
      req.onupgradeneeded = function() {
        var db = req.result;
        if (!db.objectStoreNames.contains(self.storeName)) db.createObjectStore(self.storeName);
        if (!db.objectStoreNames.contains(self.pieceStore)) db.createObjectStore(self.pieceStore);
      };
      req.onerror = function() { then({error: req.error ? req.error.message : 'IndexedDB does not open'}); };
      req.onblocked = function() { then({error: 'IndexedDB is held by another tab of an older version'}); };
      req.onsuccess = function() {
        var db = req.result;
        var tx = db.transaction([self.storeName, self.pieceStore], 'readonly');
        var store = tx.objectStore(self.storeName);
        var keys = store.getAllKeys(), values = store.getAll();
        var pieceKeys = tx.objectStore(self.pieceStore).getAllKeys();
        tx.oncomplete = function() {
          then({db: db, keys: keys.result, values: values.result, pieceKeys: pieceKeys.result});
        };
        tx.onabort = function() { then({error: tx.error ? tx.error.message : 'the stored files could not be read'}); };
      };
    },

    // The stored files into the folder, once `read` has them (`stored`).
    load: function(stored, done) {
      var self = WebDataFolder;
      FS.mkdirTree(self.mount);
      var fail = function(why) {
        console.warn('The data folder is kept for this visit only: ' + why);
        Module['bcDataFolderPersistent'] = false;
        done();
      };
      if (stored.error) return fail(stored.error);
      var db = stored.db;
      var keys = stored.keys, values = stored.values;
      stored.pieceKeys.forEach(function(key) {
        (self.pieces[key[0]] = self.pieces[key[0]] || []).push({start: key[1], end: key[2]});
        self.nextId = Math.max(self.nextId, key[0] + 1);
      });
      var migrated = [];
      for (var i = 0; i < keys.length; i++) {
        var path = self.mount + '/' + keys[i];
        var entry = values[i];
        try {
          FS.mkdirTree(PATH.dirname(path));
          FS.writeFile(path, entry.big ? new Uint8Array(0) : entry.contents);
          var node = FS.lookupPath(path).node;
          if (entry.big) {
            self.storedBig(node, entry.id, entry.size);
            self.entryIds[keys[i]] = entry.id;
          } else if (self.isBigName(path)) {
            // A video a page of before stored whole: stored again in
            // pieces at the first sync, then let go from memory.
            self.makeBig(node, self.nextId++);
            migrated.push(path);
          }
          node.timestamp = entry.mtime;
        } catch (e) {
          console.warn('The stored file ' + path + ' could not be restored: ' + e);
        }
      }
      // Pieces no entry names (none, unless a store was cut off) go at the first sync.
      var named = {};
      Object.keys(self.entryIds).forEach(function(rel) { named[self.entryIds[rel]] = true; });
      Object.keys(self.pieces).forEach(function(id) { if (!named[id]) self.gone[id] = true; });
      self.dirty = {}; // what was just loaded is stored already
      migrated.forEach(function(path) { self.dirty[path] = true; });
      self.db = db;
      db.onversionchange = function() { db.close(); self.db = null; };
      Module['bcDataFolderPersistent'] = true;
      if (Object.keys(self.gone).length || migrated.length) self.schedule();
      self.estimated.then(done);
    },

    // A new or renamed file of a video's name becomes a big file (when the
    // folder is stored at all).
    maybeBig: function(path) {
      var self = WebDataFolder;
      if (!self.db || !self.isBigName(path)) return;
      var node;
      try { node = FS.lookupPath(path, {follow: false}).node; } catch (e) { return; }
      if (FS.isFile(node.mode) && !node.bcBig) self.makeBig(node, self.nextId++);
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
          self.maybeBig(stream.path);
          self.openWriters[stream.path] = (self.openWriters[stream.path] || 0) + 1;
          stream.node.bcWriters = (stream.node.bcWriters || 0) + 1;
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
            stream.node.bcWriters--;
            self.markDirty(path);
          }
        }
      };
      FS.rename = function(from, to) {
        var r = rename.apply(this, arguments);
        var a = self.absolute(from), b = self.absolute(to);
        if (self.inFolder(a)) self.markDirty(a);
        if (self.inFolder(b)) {
          self.maybeBig(b);
          self.markDirty(b);
        }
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
      // The store is read (and the quota asked) at once; the folder is
      // filled before main() runs (a run dependency holds it back).
      var stored = null, waiting = null;
      WebDataFolder.estimated = WebDataFolder.estimate();
      WebDataFolder.read(function(result) {
        if (stored) return; // one answer only (an error after an open)
        stored = result;
        if (waiting) waiting(result);
      });
      addOnPreRun(function() {
        addRunDependency('bc-data-folder');
        var fill = function(result) {
          WebDataFolder.load(result, function() {
            WebDataFolder.hook();
            removeRunDependency('bc-data-folder');
          });
        };
        if (stored) fill(stored);
        else waiting = fill;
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

  // The plain read of the bytes the file system holds now: the answer is
  // 0 and the count in `pnum`, or an errno.
  $bcReadNow__deps: ['$SYSCALLS'],
  $bcReadNow: function(fd, iov, iovcnt, pnum) {
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      var num = SYSCALLS.doReadv(stream, iov, iovcnt);
      {{{ makeSetValue('pnum', 0, 'num', 'i32') }}};
      return 0;
    } catch (e) {
      if (typeof FS === 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
  },

  // read() from a worker thread (a pthread: the thread pool's jobs, which
  // read stored videos with fstream or stdio) runs on the main thread, which
  // owns the file system. A big file's bytes that are only in the store
  // come asynchronously: the main thread starts fetching them and answers
  // "pending" (-1), and the worker waits on `flag` until the read is done
  // there. Everything else reads at once, as before.
  bc_data_folder_read__deps: ['$WebDataFolder', '$bcReadNow'],
  bc_data_folder_read__proxy: 'sync',
  bc_data_folder_read: function(fd, iov, iovcnt, pnum, flag) {
    var read = function() { return bcReadNow(fd, iov, iovcnt, pnum); };
    var stream = FS.getStream(fd);
    var pending = null;
    if (stream && stream.node && stream.node.bcBig) {
      var length = 0;
      for (var i = 0; i < iovcnt; i++) length += {{{ makeGetValue('iov', 'i*8 + 4', 'i32') }}};
      pending = WebDataFolder.ensure(stream.node, stream.position, stream.position + length);
    }
    if (!pending) return read();
    pending.catch(function(e) {
      console.warn('The data folder: a stored video could not be read: ' + (e && e.message ? e.message : e));
    }).then(function() {
      Atomics.store(HEAP32, (flag >> 2) + 1, read());
      Atomics.store(HEAP32, flag >> 2, 1);
      Atomics.notify(HEAP32, flag >> 2);
    });
    return -1;
  },

  fd_read__deps: ['$bcReadNow', 'bc_data_folder_read', 'malloc', 'free'],
  fd_read__proxy: '',
  fd_read: function(fd, iov, iovcnt, pnum) {
    if (ENVIRONMENT_IS_PTHREAD) {
      var flag = _malloc(8);
      Atomics.store(HEAP32, flag >> 2, 0);
      var result = _bc_data_folder_read(fd, iov, iovcnt, pnum, flag);
      if (result === -1) {
        while (Atomics.load(HEAP32, flag >> 2) === 0) Atomics.wait(HEAP32, flag >> 2, 0);
        result = Atomics.load(HEAP32, (flag >> 2) + 1);
      }
      _free(flag);
      return result;
    }
    return bcReadNow(fd, iov, iovcnt, pnum);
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

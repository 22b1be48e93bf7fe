// The browser's side of the web VideoPipeline (see WebVideo.h): one video
// element per pipeline, fed through Media Source Extensions with the picture
// and one audio track of the MP4 only (a page cannot choose a track of a
// plain video element). The MP4 is read piece by piece (byte ranges over
// HTTP, or slices of a file of the data folder) into mp4box.js, which cuts
// it into fragments for two source buffers. Everything runs on the page's
// main thread, as the C++ side does.
//
// The picture is not copied anywhere: the element itself is shown, under the
// app's canvas, at the box where the app draws the video (the canvas is
// transparent there), so the browser composites each frame on its own and
// the page's main thread does nothing per frame. The app hears of the time
// at the element's own pace (timeupdate) and redraws only what changes.
//
// The source buffers keep what lies well behind the playhead only for a
// while: older media is removed as playback goes on, and a full buffer
// (QuotaExceededError) is trimmed and the append tried again.

mergeInto(LibraryManager.library, {
  $WebVideo__deps: ['$WebDataFolder'],
  $WebVideo: {
    players: {}, // id -> player state
    nextId: 1,
    mp4box: null, // the module's promise, loaded once
    chunkBytes: 512 * 1024,
    firstChunkBytes: 256 * 1024, // enough for the index and the first fragments of the sample files
    samplesPerSegment: 48,
    keepWhenFullSeconds: 5,
    aheadSeconds: 90, // read no further ahead of the playhead than this
    // Media kept behind the playhead (a seek back within it needs no new
    // read); the page may set Module.videoKeepBehindSeconds.
    keepBehind: function() {
      var seconds = Number(Module['videoKeepBehindSeconds']);
      return seconds > 0 ? seconds : 30;
    },

    // mp4box.js is an ES module served beside the program; import() is
    // built at run time so that the program's own script stays a classic one.
    // It is loaded once the first screen is drawn (the page's
    // "bc-first-screen" event), so that it does not share the network with
    // the program's own download, and before any video is asked for: a
    // stored video must play with no network later. A failed load is tried
    // again at the next video.
    loadMp4box: function() {
      if (!WebVideo.mp4box) {
        var url = new URL('mp4box.all.mjs', document.baseURI).href;
        WebVideo.mp4box = (new Function('u', 'return import(u)'))(url);
        WebVideo.mp4box.catch(function() { WebVideo.mp4box = null; });
      }
      return WebVideo.mp4box;
    },

    // An event for C++; an error's text is what the reader sees, its
    // detail (after a line break) what the log keeps.
    post: function(p, kind, text, detail) {
      if (p.closed) return;
      p.events.push({kind: kind, text: (text || '') + (detail ? '\n' + detail : '')});
      _bc_media_wake();
    },

    playOrFail: function(p) {
      p.element.play().catch(function(e) {
        if (e && e.name === 'AbortError') return; // a pause or a new source came first
        WebVideo.fail(p, 'The video could not be played', e && e.message ? e.message : String(e));
      });
    },

    // A page the reader has not touched yet (opened from a phone's own
    // camera app) may not play sound: the browser refuses to start it, or
    // pauses the video when it is unmuted. The video then plays muted, and
    // its sound comes on with the reader's first touch, click or key.
    muteUntilTouched: function(p) {
      p.element.muted = true;
      if (p.waitingForTouch) return;
      p.waitingForTouch = true;
      console.log('The browser plays no sound before a touch: the video plays muted until the first touch');
      var kinds = ['pointerup', 'touchend', 'mousedown', 'keydown'];
      var unmute = function() {
        kinds.forEach(function(kind) { window.removeEventListener(kind, unmute, true); });
        p.waitingForTouch = false;
        if (p.closed) return;
        p.element.muted = !!p.appMuted;
        console.log('The video\'s sound is on after the first touch');
      };
      kinds.forEach(function(kind) { window.addEventListener(kind, unmute, true); });
    },

    fail: function(p, text, detail) {
      if (p.closed || p.failed) return;
      p.failed = true;
      WebVideo.post(p, 3, text, detail);
    },

    // The source: "file:///path" is a file of the page's file system (the
    // data folder: read by ranges from the browser's storage), anything
    // else a URL read with Range requests.
    openSource: function(uri) {
      if (uri.indexOf('file://') === 0) return WebDataFolder.openReader(decodeURIComponent(uri.slice(7)));
      var controller = new AbortController();
      var known = -1;
      var validator = null; // ETag or Last-Modified of the first answer
      return {
        size: -1,
        read: async function(start, end) {
          var headers = {'Range': 'bytes=' + start + '-' + (end - 1)};
          if (validator) headers['If-Range'] = validator;
          var response = await fetch(uri, {headers: headers, signal: controller.signal, cache: 'no-store'});
          if (response.status === 200 && start > 0)
            throw new Error('the video changed on the server while it played');
          if (response.status !== 200 && response.status !== 206)
            throw new Error('HTTP ' + response.status + ' for the video');
          validator = validator || response.headers.get('ETag') || response.headers.get('Last-Modified');
          var range = response.headers.get('Content-Range');
          var m = range && /\/(\d+)\s*$/.exec(range);
          if (m) known = parseInt(m[1], 10);
          var body = new Uint8Array(await response.arrayBuffer());
          if (response.status === 200) {
            known = body.length;
            body = body.subarray(start, end);
          }
          return {bytes: body, size: known};
        },
        close: function() { controller.abort(); }
      };
    },

    // Where media behind the playhead may go: everything before `before`
    // seconds (null when nothing of it is that old).
    trimPoint: function(p, track, keep) {
      var ranges = track.buffer.buffered;
      if (!ranges.length) return null;
      var before = p.element.currentTime - keep;
      return ranges.start(0) < before - 0.5 ? before : null;
    },

    // Removes what lies more than `keep` seconds behind the playhead; true
    // when a removal started (the buffer then updates: updateend pumps again).
    trim: function(p, track, keep) {
      var before = WebVideo.trimPoint(p, track, keep);
      if (before === null) return false;
      // A removal opens an ended source again: it is ended anew after it.
      if (p.media.readyState === 'ended') p.ended = false;
      try {
        track.buffer.remove(0, before);
      } catch (e) {
        return false;
      }
      track.trims = (track.trims || 0) + 1;
      return true;
    },

    // Appends queued fragments to a source buffer, one at a time; old media
    // behind the playhead goes first. A buffer that is full keeps the
    // fragment: it is appended again once something could be removed.
    pump: function(p, track) {
      if (p.closed || !track.buffer || track.buffer.updating || !track.queue.length) return;
      if (p.media.readyState === 'closed') return; // (an ended source opens again with an append)
      if (WebVideo.trim(p, track, WebVideo.keepBehind())) return;
      try {
        track.buffer.appendBuffer(track.queue[0]);
        track.queue.shift();
        track.full = false;
      } catch (e) {
        if (e && e.name === 'QuotaExceededError') {
          if (!track.full) console.log('The browser\'s buffer for the video is full: what was played is removed first');
          track.full = true;
          // Keep only a few seconds behind (more than a group of pictures:
          // a removal reaches on to the next sync sample); with nothing to
          // remove the fragment waits for the playhead to move (timeupdate
          // pumps).
          WebVideo.trim(p, track, WebVideo.keepWhenFullSeconds);
          return;
        }
        WebVideo.fail(p, 'The video could not be played', e.message);
      }
    },

    maybeEnd: function(p) {
      if (p.closed || p.ended || !p.readAll) return;
      var done = p.tracks.every(function(t) { return t.last && !t.queue.length && !t.buffer.updating; });
      if (!done || p.media.readyState !== 'open') return;
      p.ended = true;
      try { p.media.endOfStream(); } catch (e) {}
    },

    onReady: function(p, info) {
      var video = info.videoTracks[0];
      var audio = info.audioTracks;
      p.audioCount = audio.length;
      p.videoCount = info.videoTracks.length;
      if (!video) {
        WebVideo.fail(p, 'The video has no picture');
        return;
      }
      p.fps = video.nb_samples && video.duration ? video.nb_samples * video.timescale / video.duration : 0;
      var chosen = audio.length ? audio[Math.min(Math.max(p.wantedAudio, 0), audio.length - 1)] : null;
      p.audioIndex = chosen ? audio.indexOf(chosen) : -1;
      p.duration = info.duration && info.timescale ? info.duration / info.timescale : 0;
      var chosenTracks = [{info: video, kind: 'video'}];
      if (chosen) chosenTracks.push({info: chosen, kind: 'audio'});
      for (var i = 0; i < chosenTracks.length; ++i) {
        var mime = chosenTracks[i].kind + '/mp4; codecs="' + chosenTracks[i].info.codec + '"';
        if (!window.MediaSource.isTypeSupported(mime)) {
          WebVideo.fail(p, 'The browser cannot play this video (' + mime + ')');
          return;
        }
        var track = {id: chosenTracks[i].info.id, mime: mime, queue: [], last: false, buffer: null};
        p.pendingTracks.push(track);
        p.file.setSegmentOptions(track.id, track, {nbSamples: WebVideo.samplesPerSegment});
      }
      var inits = p.file.initializeSegmentation('per-track');
      inits.forEach(function(init) { init.user.queue.push(init.buffer); });
      // The fragments the MP4 reader holds data for come out at once, into
      // the tracks' queues; they go to the source buffers once the media
      // source is open.
      p.file.start();
      var media = p.media;
      if (media.readyState === 'open') WebVideo.attach(p);
      else media.addEventListener('sourceopen', function() { if (p.media === media) WebVideo.attach(p); }, {once: true});
    },

    // The tracks' source buffers, once the media source is open.
    attach: function(p) {
      if (p.closed || !p.pendingTracks.length) return;
      try {
        if (p.duration) p.media.duration = p.duration;
        p.pendingTracks.forEach(function(track) {
          track.buffer = p.media.addSourceBuffer(track.mime);
          track.buffer.addEventListener('updateend', function() { WebVideo.pump(p, track); WebVideo.maybeEnd(p); });
          track.buffer.addEventListener('error', function() { WebVideo.fail(p, 'The video could not be decoded'); });
        });
      } catch (e) {
        WebVideo.fail(p, 'The video could not be played', e.message);
        return;
      }
      p.tracks = p.pendingTracks;
      p.pendingTracks = [];
      // The first fragment goes with the initialization segment, in one
      // append (one round through the browser's parser the less).
      p.tracks.forEach(function(t) {
        if (t.queue.length >= 2) {
          var a = new Uint8Array(t.queue[0]), b = new Uint8Array(t.queue[1]);
          var both = new Uint8Array(a.length + b.length);
          both.set(a, 0);
          both.set(b, a.length);
          t.queue.splice(0, 2, both.buffer);
        }
        WebVideo.pump(p, t);
      });
      WebVideo.post(p, 6); // the duration is known
    },

    // Whether every source buffer holds media well ahead of the playhead.
    farAhead: function(p) {
      if (!p.tracks.length) return false;
      var until = p.element.currentTime + WebVideo.aheadSeconds;
      return p.tracks.every(function(t) {
        var ranges = t.buffer.buffered;
        return ranges.length > 0 && ranges.end(ranges.length - 1) > until;
      });
    },

    // Whether media before `time` was removed from a source buffer (what
    // is buffered there starts later).
    removedBefore: function(p, time) {
      return p.tracks.some(function(t) {
        if (!t.trims) return false;
        var ranges = t.buffer.buffered;
        return !ranges.length || time < ranges.start(0) - 0.1;
      });
    },

    // A seek back to media that was removed: the reader goes on from the
    // MP4's sync sample at or before that time, and what was queued for
    // later is dropped. (Media not read yet comes in its turn.)
    seekSource: function(p, time) {
      if (!p.file || !p.tracks.length || !WebVideo.removedBefore(p, time)) return;
      var at;
      try {
        at = p.file.seek(time, true);
      } catch (e) {
        return;
      }
      p.tracks.forEach(function(t) { t.queue = []; t.last = false; t.full = false; });
      p.readAll = false;
      p.ended = false;
      p.firstRead = null;
      WebVideo.feed(p, at.offset);
    },

    // Reads the source from `position` into mp4box, piece by piece; a full
    // source buffer waits for the element to play some of it. A newer
    // feed (after a seek) ends this one.
    feed: async function(p, position) {
      position = position || 0;
      var run = p.feedRun = (p.feedRun || 0) + 1;
      try {
        while (!p.closed && run === p.feedRun) {
          var queued = p.tracks.reduce(function(n, t) { return n + t.queue.length; }, 0);
          var full = p.tracks.some(function(t) { return t.full; });
          if (queued > 64 || (full && queued > 0) || p.pendingTracks.length || WebVideo.farAhead(p)) {
            await new Promise(function(r) { setTimeout(r, 100); });
            continue;
          }
          var piece;
          if (p.fileSize >= 0 && position >= p.fileSize) {
            // (After a seek into what the MP4 reader still holds: nothing to read.)
            piece = {bytes: new Uint8Array(0), size: p.fileSize};
          } else if (p.firstRead && position === 0) {
            piece = await p.firstRead;
            p.firstRead = null;
          } else {
            piece = await p.source.read(position, position + WebVideo.chunkBytes);
          }
          if (p.closed || run !== p.feedRun) return;
          var size = piece.size;
          if (size >= 0) p.fileSize = size;
          var bytes = piece.bytes;
          var last = bytes.length === 0 || (size >= 0 && position + bytes.length >= size);
          if (bytes.length) {
            var ab = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
            ab.fileStart = position;
            var next = p.file.appendBuffer(ab, last);
            position = (typeof next === 'number' && next > position) ? next : position + bytes.length;
          }
          if (last) {
            // The tracks are set up (the media source open) before the rest goes.
            while (p.pendingTracks.length && !p.closed && run === p.feedRun)
              await new Promise(function(r) { setTimeout(r, 20); });
            if (p.closed || run !== p.feedRun) return;
            p.file.flush();
            p.readAll = true;
            p.tracks.forEach(function(t) { t.last = true; });
            if (!p.tracks.length) WebVideo.fail(p, 'The video file is not a playable MP4');
            WebVideo.maybeEnd(p);
            return;
          }
        }
      } catch (e) {
        if (!p.closed && run === p.feedRun)
          WebVideo.fail(p, 'The video could not be read', e && e.message ? e.message : String(e));
      }
    },

    start: async function(p) {
      var module;
      try {
        module = await WebVideo.loadMp4box();
      } catch (e) {
        WebVideo.fail(p, 'The video could not be played', 'the MP4 reader could not be loaded: ' + e.message);
        return;
      }
      if (p.closed) return;
      p.file = module.createFile();
      p.file.onError = function(where, message) { WebVideo.fail(p, 'The video file is damaged', String(message).replace(/[^\x20-\x7e]/g, '?')); };
      // The MP4's index may be read before the media source is open (see attach).
      var media = p.media;
      var ready = function(info) {
        if (p.closed || p.media !== media) return;
        try { WebVideo.onReady(p, info); } catch (e) { WebVideo.fail(p, 'The video could not be played', e.message); }
      };
      p.file.onReady = ready;
      p.file.onSegment = function(id, track, buffer, nextSample, last) {
        track.queue.push(buffer);
        if (last) track.last = true;
        p.file.releaseUsedSamples(id, nextSample);
        WebVideo.pump(p, track);
      };
      WebVideo.feed(p);
    },

    open: function(p) {
      p.source = WebVideo.openSource(p.uri);
      if (p.source.error) {
        var text = p.source.error;
        setTimeout(function() { WebVideo.fail(p, text); }, 0);
        return;
      }
      // The first piece is asked for at once, while the media source opens
      // and the MP4 reader loads; feed() takes it from here.
      p.firstRead = p.source.read(0, WebVideo.firstChunkBytes);
      p.firstRead.catch(function() {}); // feed() reports it
      p.media = new MediaSource();
      p.tracks = [];
      p.readAll = false;
      p.ended = false;
      p.fileSize = -1;
      p.url = URL.createObjectURL(p.media);
      p.pendingTracks = [];
      p.element.src = p.url;
      WebVideo.start(p); // reading and parsing go on while the media source opens
    },

    close: function(p) {
      p.feedRun = (p.feedRun || 0) + 1; // the running feed ends
      if (p.source && p.source.close) p.source.close();
      if (p.file) { try { p.file.stop(); } catch (e) {} }
      p.file = null;
      if (p.url) URL.revokeObjectURL(p.url);
      p.url = null;
    },

    watch: function(p) {
      var v = p.element;
      v.addEventListener('loadeddata', function() {
        p.newFrame = true;
        if (!p.prerolled) {
          p.prerolled = true;
          WebVideo.post(p, 0);
        }
      });
      v.addEventListener('seeking', function() {
        if (!p.switching && p.tracks) WebVideo.seekSource(p, v.currentTime);
      });
      v.addEventListener('seeked', function() {
        p.newFrame = true;
        if (p.seeking) {
          p.seeking = false;
          WebVideo.post(p, 0);
        }
      });
      v.addEventListener('playing', function() { WebVideo.post(p, 1); });
      v.addEventListener('ended', function() { WebVideo.post(p, 2); });
      // The app's clock and slider follow the element at its own pace (a
      // few times a second); as the playhead moves on, what lies well
      // behind it is removed, and a buffer that was full is tried again.
      v.addEventListener('timeupdate', function() {
        if (p.closed) return;
        p.newFrame = true;
        _bc_media_wake();
        if (p.tracks) p.tracks.forEach(function(t) {
          if (t.buffer.updating || p.media.readyState === 'closed') return;
          if (t.queue.length) WebVideo.pump(p, t);
          else WebVideo.trim(p, t, WebVideo.keepBehind());
        });
      });
      v.addEventListener('durationchange', function() { WebVideo.post(p, 6); });
      v.addEventListener('error', function() {
        var e = v.error;
        if (p.switching) return;
        WebVideo.fail(p, 'The video could not be played', e && e.message ? e.message : 'the element reported an error');
      });
    },

    // Shows the element at the box (canvas pixels) where the app draws the
    // video, under the canvas, turned and mirrored as the app's quad is.
    place: function(p, x, y, w, h, degrees, flipX, flipY, alpha) {
      var canvas = Module['canvas'];
      var box = canvas.getBoundingClientRect();
      var sx = canvas.width ? box.width / canvas.width : 1;
      var sy = canvas.height ? box.height / canvas.height : 1;
      var at = [box.left + x * sx, box.top + y * sy, w * sx, h * sy, degrees, flipX, flipY, alpha].join(',');
      if (at === p.placedAt) return;
      p.placedAt = at;
      var s = p.element.style;
      s.left = (box.left + x * sx) + 'px';
      s.top = (box.top + y * sy) + 'px';
      s.width = (w * sx) + 'px';
      s.height = (h * sy) + 'px';
      // Our quads turn counterclockwise as seen; CSS turns clockwise.
      var turn = degrees ? 'rotate(' + (-degrees) + 'deg) ' : '';
      s.transform = (turn || flipX || flipY) ? turn + 'scale(' + (flipX ? -1 : 1) + ',' + (flipY ? -1 : 1) + ')' : '';
      s.opacity = alpha < 1 ? String(alpha) : '';
      s.visibility = 'visible';
    },

    hide: function(p) {
      if (p.placedAt === 'hidden') return;
      p.placedAt = 'hidden';
      p.element.style.visibility = 'hidden';
    },
  },

  $WebVideo__postset: "if (typeof document !== 'undefined' && !ENVIRONMENT_IS_PTHREAD) " +
    "window.addEventListener('bc-first-screen', function() { WebVideo.loadMp4box(); }, {once: true});",

  bc_video_create__deps: ['$WebVideo', '$WebStorage', 'bc_media_wake', '$FS'],
  bc_video_create: function(uriPtr, audioIndex) {
    var id = WebVideo.nextId++;
    var v = document.createElement('video');
    v.playsInline = true;
    v.preload = 'auto';
    v.className = 'bc-video';
    // Shown by the page under the canvas (see place), once the app draws it.
    v.style.cssText = 'position:fixed;left:0;top:0;width:2px;height:2px;visibility:hidden;pointer-events:none;' +
                      'object-fit:contain;background:#000;margin:0;padding:0;border:0;transform-origin:50% 50%;';
    var canvas = Module['canvas'];
    if (canvas && canvas.parentNode) canvas.parentNode.insertBefore(v, canvas);
    else document.body.appendChild(v);
    var p = {id: id, uri: UTF8ToString(uriPtr), element: v, events: [], wantedAudio: audioIndex, audioIndex: -1,
             audioCount: 0, videoCount: 0, fps: 0, prerolled: false, seeking: false, newFrame: false,
             closed: false, failed: false, placedAt: ''};
    WebVideo.players[id] = p;
    WebVideo.watch(p);
    WebVideo.open(p);
    return id;
  },

  bc_video_destroy__deps: ['$WebVideo'],
  bc_video_destroy: function(id) {
    var p = WebVideo.players[id];
    if (!p) return;
    delete WebVideo.players[id];
    p.closed = true;
    WebVideo.close(p);
    try { p.element.pause(); } catch (e) {}
    p.element.removeAttribute('src');
    try { p.element.load(); } catch (e) {}
    p.element.remove();
  },

  bc_video_play__deps: ['$WebVideo'],
  bc_video_play: function(id) {
    var p = WebVideo.players[id];
    if (!p) return 0;
    var refused = function(e) {
      if (e && e.name === 'AbortError') return; // a pause or a new source came first
      if (e && e.name === 'NotAllowedError' && !p.element.muted) {
        WebVideo.muteUntilTouched(p);
        WebVideo.playOrFail(p);
        return;
      }
      WebVideo.fail(p, 'The video could not be played', e && e.message ? e.message : String(e));
    };
    var promise = p.element.play();
    if (promise && promise.catch) promise.catch(refused);
    return 1;
  },

  bc_video_pause__deps: ['$WebVideo'],
  bc_video_pause: function(id) {
    var p = WebVideo.players[id];
    if (!p) return 0;
    p.element.pause();
    return 1;
  },

  bc_video_seek__deps: ['$WebVideo'],
  bc_video_seek: function(id, seconds) {
    var p = WebVideo.players[id];
    if (!p || !p.prerolled) return 0;
    p.seeking = true;
    p.element.currentTime = seconds;
    return 1;
  },

  // Another audio track: the element is fed again from the start with it,
  // and the caller's seek to the current time takes it back there.
  bc_video_select_audio__deps: ['$WebVideo'],
  bc_video_select_audio: function(id, index) {
    var p = WebVideo.players[id];
    if (!p) return 0;
    p.wantedAudio = index;
    if (!p.file || p.audioIndex < 0 || p.audioIndex === index || index >= p.audioCount) return 0;
    var playing = !p.element.paused;
    var at = p.element.currentTime;
    p.switching = true;
    WebVideo.close(p);
    p.prerolled = false;
    p.element.addEventListener('loadedmetadata', function() {
      p.switching = false;
      p.element.currentTime = at;
      p.prerolled = true;
      if (playing) p.element.play().catch(function() {});
    }, {once: true});
    WebVideo.open(p);
    return 1;
  },

  bc_video_set_volume__deps: ['$WebVideo'],
  bc_video_set_volume: function(id, volume, mute) {
    var p = WebVideo.players[id];
    if (!p) return;
    p.element.volume = Math.min(1, Math.max(0, volume));
    p.appMuted = !!mute;
    if (p.waitingForTouch) return; // the first touch gives the sound the app asked for
    var playing = !p.element.paused;
    p.element.muted = !!mute;
    if (!mute && playing && p.element.paused) {
      // The browser paused it rather than unmute it before a touch.
      WebVideo.muteUntilTouched(p);
      WebVideo.playOrFail(p);
    }
  },

  // Fills [position, duration, width, height, fps, audio count, video count,
  // audio index] (doubles); position and duration are -1 when unknown.
  bc_video_state__deps: ['$WebVideo'],
  bc_video_state: function(id, out) {
    var p = WebVideo.players[id];
    var v = p ? p.element : null;
    var values = [-1, -1, 0, 0, 0, 0, 0, -1];
    if (p) {
      var duration = v.duration;
      values = [p.prerolled ? v.currentTime : -1, isFinite(duration) ? duration : -1, v.videoWidth, v.videoHeight,
                p.fps, p.audioCount, p.videoCount, p.audioIndex];
    }
    for (var i = 0; i < values.length; ++i) HEAPF64[(out >> 3) + i] = values[i];
  },

  // The next event: its kind (-1: none) and its text, copied into `text`
  // (`capacity` bytes).
  bc_video_pop_event__deps: ['$WebVideo'],
  bc_video_pop_event: function(id, text, capacity) {
    var p = WebVideo.players[id];
    if (!p || !p.events.length) return -1;
    var e = p.events.shift();
    stringToUTF8(e.text, text, capacity);
    return e.kind;
  },

  // Whether the element has a new picture or time since the last call: its
  // size and time into `out` (width, height, seconds). The picture itself
  // stays in the element (see place).
  bc_video_frame__deps: ['$WebVideo'],
  bc_video_frame: function(id, out) {
    var p = WebVideo.players[id];
    if (!p || !p.newFrame || !p.prerolled) return 0;
    var v = p.element;
    var w = v.videoWidth, h = v.videoHeight;
    if (!w || !h || v.readyState < 2) return 0;
    HEAPF64[out >> 3] = w;
    HEAPF64[(out >> 3) + 1] = h;
    HEAPF64[(out >> 3) + 2] = v.currentTime;
    p.newFrame = false;
    return 1;
  },

  // Shows the element at a box of the canvas (pixels), or hides it.
  bc_video_place__deps: ['$WebVideo'],
  bc_video_place: function(id, x, y, w, h, degrees, flipX, flipY, alpha) {
    var p = WebVideo.players[id];
    if (p) WebVideo.place(p, x, y, w, h, degrees, flipX, flipY, alpha);
  },

  bc_video_hide__deps: ['$WebVideo'],
  bc_video_hide: function(id) {
    var p = WebVideo.players[id];
    if (p) WebVideo.hide(p);
  },
});

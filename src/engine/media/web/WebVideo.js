// The browser's side of the web VideoPipeline (see WebVideo.h): one video
// element per pipeline, fed through Media Source Extensions with the picture
// and one audio track of the MP4 only (a page cannot choose a track of a
// plain video element). The MP4 is read piece by piece (byte ranges over
// HTTP, or slices of a file of the data folder) into mp4box.js, which cuts
// it into fragments for two source buffers. Everything runs on the page's
// main thread, as the C++ side does.

mergeInto(LibraryManager.library, {
  $WebVideo__deps: ['$WebDataFolder'],
  $WebVideo: {
    players: {}, // id -> player state
    nextId: 1,
    mp4box: null, // the module's promise, loaded once
    chunkBytes: 512 * 1024,
    samplesPerSegment: 48,

    // mp4box.js is an ES module served beside the program; import() is
    // built at run time so that the program's own script stays a classic one.
    // It is loaded as the page starts (a stored video must play with no
    // network later); a failed load is tried again at the next video.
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

    // Appends queued fragments to a source buffer, one at a time.
    pump: function(p, track) {
      if (p.closed || track.buffer.updating || !track.queue.length) return;
      if (p.media.readyState !== 'open') return;
      try {
        track.buffer.appendBuffer(track.queue.shift());
      } catch (e) {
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
      if (info.duration && info.timescale) p.media.duration = info.duration / info.timescale;
      var chosenTracks = [{info: video, kind: 'video'}];
      if (chosen) chosenTracks.push({info: chosen, kind: 'audio'});
      for (var i = 0; i < chosenTracks.length; ++i) {
        var mime = chosenTracks[i].kind + '/mp4; codecs="' + chosenTracks[i].info.codec + '"';
        if (!window.MediaSource.isTypeSupported(mime)) {
          WebVideo.fail(p, 'The browser cannot play this video (' + mime + ')');
          return;
        }
        var track = {id: chosenTracks[i].info.id, queue: [], last: false};
        track.buffer = p.media.addSourceBuffer(mime);
        track.buffer.addEventListener('updateend', function(t) {
          return function() { WebVideo.pump(p, t); WebVideo.maybeEnd(p); };
        }(track));
        track.buffer.addEventListener('error', function() { WebVideo.fail(p, 'The video could not be decoded'); });
        p.tracks.push(track);
        p.file.setSegmentOptions(track.id, track, {nbSamples: WebVideo.samplesPerSegment});
      }
      var inits = p.file.initializeSegmentation('per-track');
      inits.forEach(function(init) {
        init.user.queue.push(init.buffer);
        WebVideo.pump(p, init.user);
      });
      p.file.start();
      WebVideo.post(p, 6); // the duration is known
    },

    // Reads the source from its start into mp4box, piece by piece; a full
    // source buffer waits for the element to play some of it.
    feed: async function(p) {
      var position = 0;
      try {
        while (!p.closed) {
          var queued = p.tracks.reduce(function(n, t) { return n + t.queue.length; }, 0);
          if (queued > 64) {
            await new Promise(function(r) { setTimeout(r, 100); });
            continue;
          }
          var piece = await p.source.read(position, position + WebVideo.chunkBytes);
          if (p.closed) return;
          var size = piece.size;
          var bytes = piece.bytes;
          var last = bytes.length === 0 || (size >= 0 && position + bytes.length >= size);
          if (bytes.length) {
            var ab = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
            ab.fileStart = position;
            var next = p.file.appendBuffer(ab, last);
            position = (typeof next === 'number' && next > position) ? next : position + bytes.length;
          }
          if (last) {
            p.file.flush();
            p.readAll = true;
            p.tracks.forEach(function(t) { t.last = true; });
            if (!p.tracks.length) WebVideo.fail(p, 'The video file is not a playable MP4');
            WebVideo.maybeEnd(p);
            return;
          }
        }
      } catch (e) {
        if (!p.closed) WebVideo.fail(p, 'The video could not be read', e && e.message ? e.message : String(e));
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
      p.file.onReady = function(info) {
        try { WebVideo.onReady(p, info); } catch (e) { WebVideo.fail(p, 'The video could not be played', e.message); }
      };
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
      p.media = new MediaSource();
      p.tracks = [];
      p.readAll = false;
      p.ended = false;
      p.url = URL.createObjectURL(p.media);
      p.media.addEventListener('sourceopen', function() { WebVideo.start(p); }, {once: true});
      p.element.src = p.url;
    },

    close: function(p) {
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
      v.addEventListener('seeked', function() {
        p.newFrame = true;
        if (p.seeking) {
          p.seeking = false;
          WebVideo.post(p, 0);
        }
      });
      v.addEventListener('playing', function() { WebVideo.post(p, 1); });
      v.addEventListener('ended', function() { WebVideo.post(p, 2); });
      v.addEventListener('durationchange', function() { WebVideo.post(p, 6); });
      v.addEventListener('error', function() {
        var e = v.error;
        if (p.switching) return;
        WebVideo.fail(p, 'The video could not be played', e && e.message ? e.message : 'the element reported an error');
      });
      // Each new picture the element presents wakes the frame loop.
      var onFrame = function() {
        if (p.closed) return;
        p.newFrame = true;
        _bc_media_wake();
        v.requestVideoFrameCallback(onFrame);
      };
      if (v.requestVideoFrameCallback) v.requestVideoFrameCallback(onFrame);
      else p.timer = setInterval(function() { if (!v.paused) { p.newFrame = true; _bc_media_wake(); } }, 33);
    },
  },

  $WebVideo__postset: "if (typeof document !== 'undefined' && !ENVIRONMENT_IS_PTHREAD) WebVideo.loadMp4box();",

  bc_video_create__deps: ['$WebVideo', '$WebStorage', 'bc_media_wake', '$FS'],
  bc_video_create: function(uriPtr, audioIndex) {
    var id = WebVideo.nextId++;
    var v = document.createElement('video');
    v.playsInline = true;
    v.preload = 'auto';
    v.className = 'bc-video';
    // Drawn by the app into its own picture; the element stays in the page
    // (so that it presents its frames) but is not seen.
    v.style.cssText = 'position:fixed;left:0;top:0;width:2px;height:2px;opacity:0;pointer-events:none;';
    document.body.appendChild(v);
    var p = {id: id, uri: UTF8ToString(uriPtr), element: v, events: [], wantedAudio: audioIndex, audioIndex: -1,
             audioCount: 0, videoCount: 0, fps: 0, prerolled: false, seeking: false, newFrame: false,
             closed: false, failed: false, canvas: null, context: null};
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
    if (p.timer) clearInterval(p.timer);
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

  // The picture the element shows now, when it is new: its size and time
  // (for the caller to size the texture) and, with `pixels` set, the RGBA
  // copied there. Returns 0 when there is no new picture.
  bc_video_frame__deps: ['$WebVideo'],
  bc_video_frame: function(id, pixels, width, height, out) {
    var p = WebVideo.players[id];
    if (!p || !p.newFrame || !p.prerolled) return 0;
    var v = p.element;
    var w = v.videoWidth, h = v.videoHeight;
    if (!w || !h || v.readyState < 2) return 0;
    HEAPF64[out >> 3] = w;
    HEAPF64[(out >> 3) + 1] = h;
    HEAPF64[(out >> 3) + 2] = v.currentTime;
    if (!pixels) return 1;
    if (w !== width || h !== height) return 0;
    if (!p.canvas || p.canvas.width !== w || p.canvas.height !== h) {
      p.canvas = new OffscreenCanvas(w, h);
      p.context = p.canvas.getContext('2d', {willReadFrequently: true});
    }
    p.context.drawImage(v, 0, 0, w, h);
    var data = p.context.getImageData(0, 0, w, h).data;
    HEAPU8.set(data, pixels);
    p.newFrame = false;
    return 1;
  },
});

// The browser's side of the web CameraFeed (see WebCamera.h): the rear
// camera through getUserMedia into a video element that the page itself
// shows as the preview, under the app's canvas at the box where the app
// draws the camera picture (the canvas is transparent there; placed as
// WebVideo places a video's element). The browser composites the preview's
// frames on its own: nothing of them passes through the page's main thread.
//
// The app reads the camera's pixels only at the decoding pace: one picture
// every `grabMs` at most, never a second while one is on its way, at the
// size the feed asks for. The main thread takes a VideoFrame of the element
// (no pixels are read for it) and hands it to a small worker of its own,
// which draws it at that size, reads its RGBA and writes it straight into
// the app's memory; the main thread then only tells C++ that it is there.
// A browser that cannot do that (no VideoFrame, no ImageBitmap, or no 2D
// canvas in a worker) has the picture read on the main thread instead: one
// drawImage and getImageData per picture, at the same pace.
//
// The camera's tracks stop while the page is hidden and are asked for again
// when it is shown. A camera the app stops leaves a still copy of its last
// picture in the preview's place (bc_camera_freeze), drawn by the browser.

mergeInto(LibraryManager.library, {
  $WebCamera__deps: ['$WebVideo'],
  $WebCamera: {
    cameras: {}, // id -> camera state
    nextId: 1,
    watching: false,
    grabMs: 200,
    // For tests and benchmarks: pictures read so far, where (in the worker
    // or on the page), and the last one's trip in ms (asked for to handed in).
    stats: {grabs: 0, onPage: 0, inWorker: 0, lastTripMs: 0},
    grabber: null, // the worker, once started
    grabberBroken: '', // why the worker cannot read pictures, once it failed
    forceOnPage: false, // tests: read on the page's main thread

    // Sides of even length, never above the asked ones (either way round).
    scaled: function(w, h, maxW, maxH) {
      var longSide = Math.max(maxW, maxH), shortSide = Math.min(maxW, maxH);
      if (shortSide <= 0) return [w, h];
      var scale = Math.min(1, longSide / Math.max(w, h), shortSide / Math.min(w, h));
      if (scale >= 1) return [w, h];
      var side = function(v) { return Math.max(2, Math.round(v * scale / 2) * 2); };
      return [side(w), side(h)];
    },

    failure: function(e) {
      var name = e && e.name;
      if (name === 'NotAllowedError' || name === 'SecurityError')
        return [1, 'the camera permission was denied'];
      if (name === 'NotFoundError' || name === 'OverconstrainedError' || name === 'DevicesNotFoundError')
        return [2, 'no camera was found'];
      return [3, 'the camera could not be started: ' + (e && e.message ? e.message : e)];
    },

    report: function(c, kind, text) {
      if (c.closed) return;
      var size = lengthBytesUTF8(text) + 1;
      var ptr = _malloc(size);
      stringToUTF8(text, ptr, size);
      try { _bc_camera_on_failed(c.id, kind, ptr); } finally { _free(ptr); }
    },

    start: async function(c) {
      var stream;
      try {
        stream = await navigator.mediaDevices.getUserMedia({
          audio: false,
          video: {facingMode: {ideal: 'environment'}, width: {ideal: c.width}, height: {ideal: c.height},
                  frameRate: {ideal: c.fps}}
        });
      } catch (e) {
        var f = WebCamera.failure(e);
        WebCamera.report(c, f[0], f[1]);
        return;
      }
      if (c.closed || c.still || document.hidden) { // gone, stopped or hidden while the browser asked
        stream.getTracks().forEach(function(t) { t.stop(); });
        return;
      }
      c.stream = stream;
      var track = stream.getVideoTracks()[0];
      if (track) {
        track.addEventListener('ended', function() {
          if (c.stream === stream && !c.closed) WebCamera.report(c, 3, 'the camera went away');
        });
      }
      c.element.srcObject = stream;
      try {
        await c.element.play();
      } catch (e) {
        if (c.stream === stream) WebCamera.report(c, 3, 'the camera picture could not be shown: ' + e.message);
        return;
      }
      if (c.stream !== stream) return;
      var settings = track ? track.getSettings() : {};
      _bc_camera_on_started(c.id, settings.width || c.element.videoWidth, settings.height || c.element.videoHeight);
      WebCamera.schedule(c, stream);
    },

    // A picture as soon as the element has one, then one every grabMs at
    // most, the next asked for only once the last one is in.
    schedule: function(c, stream) {
      var tick = function() {
        c.timer = 0;
        if (c.closed || c.stream !== stream) return;
        if (!c.inFlight) WebCamera.grab(c);
        c.timer = setTimeout(tick, WebCamera.grabMs);
      };
      var v = c.element;
      if (v.readyState >= 2 || !v.requestVideoFrameCallback) tick();
      else v.requestVideoFrameCallback(function() { tick(); });
    },

    grab: function(c) {
      var v = c.element;
      if (!v.videoWidth || !v.videoHeight || v.readyState < 2) return;
      var size = WebCamera.scaled(v.videoWidth, v.videoHeight, c.maxWidth, c.maxHeight);
      var w = size[0], h = size[1];
      if (c.bufferBytes !== w * h * 4) {
        if (c.buffer) _free(c.buffer);
        c.buffer = _malloc(w * h * 4);
        c.bufferBytes = c.buffer ? w * h * 4 : 0;
        if (!c.buffer) return;
      }
      ++WebCamera.stats.grabs;
      c.grabbedAt = performance.now();
      var seq = ++c.seq;
      if (!WebCamera.forceOnPage && !WebCamera.grabberBroken && WebCamera.startGrabber()) {
        var frame = null;
        try {
          if (typeof VideoFrame === 'function') frame = new VideoFrame(v);
        } catch (e) {
          frame = null;
        }
        if (frame) {
          WebCamera.send(c, seq, frame, w, h);
          return;
        }
        if (typeof createImageBitmap === 'function') {
          c.inFlight = true;
          createImageBitmap(v).then(function(bitmap) {
            if (c.closed || seq !== c.seq) {
              bitmap.close();
              WebCamera.settle(c);
              return;
            }
            WebCamera.send(c, seq, bitmap, w, h);
          }, function(e) {
            WebCamera.settle(c);
          });
          return;
        }
      }
      WebCamera.grabOnPage(c, w, h);
    },

    // The main thread's way: one drawImage and one getImageData.
    grabOnPage: function(c, w, h) {
      if (!c.canvas || c.canvas.width !== w || c.canvas.height !== h) {
        c.canvas = new OffscreenCanvas(w, h);
        c.context = c.canvas.getContext('2d', {willReadFrequently: true});
      }
      c.context.drawImage(c.element, 0, 0, w, h);
      HEAPU8.set(c.context.getImageData(0, 0, w, h).data, c.buffer);
      ++WebCamera.stats.onPage;
      WebCamera.stats.lastTripMs = performance.now() - c.grabbedAt;
      _bc_camera_on_frame(c.id, c.buffer, w, h);
    },

    send: function(c, seq, picture, w, h) {
      c.inFlight = true;
      c.sentWidth = w;
      c.sentHeight = h;
      WebCamera.grabber.postMessage({id: c.id, seq: seq, picture: picture, width: w, height: h, at: c.buffer},
                                    [picture]);
    },

    // A picture's trip is over: the buffer is the page's again.
    settle: function(c) {
      c.inFlight = false;
      delete WebCamera.closing[c.id];
      if (c.closed && c.buffer) {
        _free(c.buffer);
        c.buffer = 0;
      }
    },

    // The worker that reads a picture's pixels into the app's memory.
    startGrabber: function() {
      if (WebCamera.grabber) return true;
      var source = [
        'var memory = null, canvas = null, context = null;',
        'onmessage = function(e) {',
        '  var m = e.data;',
        '  if (m.memory) { memory = m.memory; return; }',
        '  var answer = {id: m.id, seq: m.seq};',
        '  try {',
        '    if (!canvas || canvas.width !== m.width || canvas.height !== m.height) {',
        '      canvas = new OffscreenCanvas(m.width, m.height);',
        '      context = canvas.getContext("2d", {willReadFrequently: true});',
        '      if (!context) throw new Error("no 2D canvas in a worker");',
        '    }',
        '    context.drawImage(m.picture, 0, 0, m.width, m.height);',
        '    var pixels = context.getImageData(0, 0, m.width, m.height).data;',
        '    new Uint8Array(memory.buffer, m.at, pixels.length).set(pixels);',
        '  } catch (err) {',
        '    answer.error = String(err && err.message ? err.message : err);',
        '  }',
        '  m.picture.close();',
        '  postMessage(answer);',
        '};'
      ].join('\n');
      var worker;
      try {
        var url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
        worker = new Worker(url, {name: 'camera-pictures'});
        URL.revokeObjectURL(url);
      } catch (e) {
        WebCamera.broken('the worker could not be started: ' + (e && e.message ? e.message : e));
        return false;
      }
      worker.onmessage = function(e) {
        var m = e.data || {};
        var c = WebCamera.cameras[m.id] || WebCamera.closing[m.id];
        if (!c) return;
        WebCamera.settle(c);
        if (m.error) {
          WebCamera.broken(m.error);
          return;
        }
        if (c.closed || m.seq !== c.seq) return;
        ++WebCamera.stats.inWorker;
        WebCamera.stats.lastTripMs = performance.now() - c.grabbedAt;
        _bc_camera_on_frame(c.id, c.buffer, c.sentWidth, c.sentHeight);
      };
      worker.onerror = function(e) {
        if (e && e.preventDefault) e.preventDefault();
        WebCamera.broken('the worker failed' + (e && e.message ? ': ' + e.message : ''));
      };
      worker.postMessage({memory: wasmMemory});
      WebCamera.grabber = worker;
      return true;
    },
    closing: {}, // id -> a closed camera whose picture is still on its way

    // From now on pictures are read on the page.
    broken: function(reason) {
      if (WebCamera.grabberBroken) return;
      WebCamera.grabberBroken = reason;
      console.log('camera: pictures are read on the page: ' + reason);
      if (WebCamera.grabber) {
        try { WebCamera.grabber.terminate(); } catch (e) {}
      }
      // Pictures still on their way never come back.
      for (var id in WebCamera.cameras) WebCamera.settle(WebCamera.cameras[id]);
      for (var id2 in WebCamera.closing) WebCamera.settle(WebCamera.closing[id2]);
      WebCamera.closing = {};
    },

    stopTracks: function(c) {
      if (c.timer) clearTimeout(c.timer);
      c.timer = 0;
      ++c.seq; // a picture on its way is not handed in
      if (c.stream) c.stream.getTracks().forEach(function(t) { t.stop(); });
      c.stream = null;
      c.element.srcObject = null;
    },

    watchVisibility: function() {
      if (WebCamera.watching) return;
      WebCamera.watching = true;
      document.addEventListener('visibilitychange', function() {
        for (var id in WebCamera.cameras) {
          var c = WebCamera.cameras[id];
          if (c.still) continue; // a stopped camera's last picture
          if (document.hidden) {
            WebCamera.stopTracks(c);
            console.log('camera: released while the page is hidden');
          } else if (!c.stream) {
            WebCamera.start(c);
          }
        }
      });
    },
  },

  $WebCamera__postset: "if (typeof document !== 'undefined' && !ENVIRONMENT_IS_PTHREAD) Module['bcCamera'] = WebCamera;",

  bc_camera_open__deps: ['$WebCamera', 'malloc', 'free', 'bc_camera_on_frame', 'bc_camera_on_failed',
                         'bc_camera_on_started'],
  bc_camera_open: function(width, height, maxWidth, maxHeight, fps) {
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) return 0;
    var id = WebCamera.nextId++;
    var v = document.createElement('video');
    v.muted = true;
    v.playsInline = true;
    v.className = 'bc-camera';
    // Shown by the page under the canvas (see bc_camera_place), once the app draws it.
    v.style.cssText = 'position:fixed;left:0;top:0;width:2px;height:2px;visibility:hidden;pointer-events:none;' +
                      'object-fit:contain;background:#000;margin:0;padding:0;border:0;transform-origin:50% 50%;';
    var canvas = Module['canvas'];
    if (canvas && canvas.parentNode) canvas.parentNode.insertBefore(v, canvas);
    else document.body.appendChild(v);
    var c = {id: id, element: v, width: width, height: height, maxWidth: maxWidth, maxHeight: maxHeight,
             fps: fps, stream: null, closed: false, canvas: null, context: null, buffer: 0, bufferBytes: 0,
             timer: 0, seq: 0, inFlight: false, still: false, sentWidth: 0, sentHeight: 0, placedAt: ''};
    WebCamera.cameras[id] = c;
    // The worker gets ready while the browser opens the camera.
    if (!WebCamera.forceOnPage && !WebCamera.grabberBroken) WebCamera.startGrabber();
    WebCamera.watchVisibility();
    if (!document.hidden) WebCamera.start(c);
    return id;
  },

  bc_camera_close__deps: ['$WebCamera', 'free'],
  bc_camera_close: function(id) {
    var c = WebCamera.cameras[id];
    if (!c) return;
    delete WebCamera.cameras[id];
    c.closed = true;
    WebCamera.stopTracks(c);
    c.element.remove();
    // The worker may still be writing into the buffer: it is let go when
    // the picture's answer comes.
    if (c.inFlight) WebCamera.closing[id] = c;
    else WebCamera.settle(c);
  },

  // The camera stops, and a still copy of its last picture takes the
  // preview's place (same box, same look) until bc_camera_close. The copy
  // is made by the browser off the main thread (an ImageBitmap shown by a
  // bitmap canvas); the tracks stop once it is there.
  bc_camera_freeze__deps: ['$WebCamera'],
  bc_camera_freeze: function(id) {
    var c = WebCamera.cameras[id];
    if (!c || c.still) return;
    c.still = true;
    var v = c.element;
    ++c.seq; // no picture on its way is handed in any more
    if (c.timer) clearTimeout(c.timer);
    c.timer = 0;
    var show = function(bitmap) {
      var still = document.createElement('canvas');
      still.className = 'bc-camera-still';
      if (bitmap) {
        still.width = bitmap.width;
        still.height = bitmap.height;
        var context = still.getContext('bitmaprenderer');
        if (context) context.transferFromImageBitmap(bitmap);
        else bitmap.close();
      }
      still.style.cssText = v.style.cssText;
      if (v.parentNode) v.parentNode.insertBefore(still, v);
      WebCamera.stopTracks(c);
      v.remove();
      if (c.closed) still.remove(); // closed meanwhile
      else c.element = still;
    };
    if (v.videoWidth && v.readyState >= 2 && typeof createImageBitmap === 'function')
      createImageBitmap(v).then(show, function() { show(null); });
    else
      show(null);
  },

  // Shows the preview at a box of the canvas (pixels), or hides it.
  bc_camera_place__deps: ['$WebCamera'],
  bc_camera_place: function(id, x, y, w, h, degrees, flipX, flipY, alpha) {
    var c = WebCamera.cameras[id];
    if (c) WebVideo.place(c, x, y, w, h, degrees, flipX, flipY, alpha);
  },

  bc_camera_hide__deps: ['$WebCamera'],
  bc_camera_hide: function(id) {
    var c = WebCamera.cameras[id];
    if (c) WebVideo.hide(c);
  },
});

// The browser's side of the web CameraFeed (see WebCamera.h): the rear
// camera through getUserMedia into a video element that stays out of
// sight; each new picture, at most at the asked rate, is drawn into a
// canvas at the delivered size and its RGBA handed to C++. The camera's
// tracks stop while the page is hidden and are asked for again when it is
// shown. Everything runs on the page's main thread.

mergeInto(LibraryManager.library, {
  $WebCamera: {
    cameras: {}, // id -> camera state
    nextId: 1,
    watching: false,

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
      if (c.closed || document.hidden) { // gone or hidden while the browser asked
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
      var settings = track ? track.getSettings() : {};
      _bc_camera_on_started(c.id, settings.width || c.element.videoWidth, settings.height || c.element.videoHeight);
      WebCamera.schedule(c, stream);
    },

    // One copy per new picture the element presents, at most c.fps a second.
    schedule: function(c, stream) {
      var v = c.element;
      var period = 1000 / Math.max(1, c.fps);
      var copy = function(now) {
        if (c.closed || c.stream !== stream) return;
        if (!(now - c.last < period * 0.9)) {
          c.last = now;
          WebCamera.deliver(c);
        }
        if (v.requestVideoFrameCallback) v.requestVideoFrameCallback(function(t) { copy(t); });
        else c.timer = setTimeout(function() { copy(performance.now()); }, period);
      };
      copy(performance.now());
    },

    deliver: function(c) {
      var v = c.element;
      if (!v.videoWidth || !v.videoHeight || v.readyState < 2) return;
      var size = WebCamera.scaled(v.videoWidth, v.videoHeight, c.maxWidth, c.maxHeight);
      var w = size[0], h = size[1];
      if (!c.canvas || c.canvas.width !== w || c.canvas.height !== h) {
        c.canvas = new OffscreenCanvas(w, h);
        c.context = c.canvas.getContext('2d', {willReadFrequently: true});
        if (c.buffer) _free(c.buffer);
        c.buffer = _malloc(w * h * 4);
      }
      c.context.drawImage(v, 0, 0, w, h);
      HEAPU8.set(c.context.getImageData(0, 0, w, h).data, c.buffer);
      _bc_camera_on_frame(c.id, c.buffer, w, h);
    },

    stopTracks: function(c) {
      if (c.timer) clearTimeout(c.timer);
      c.timer = 0;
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

  bc_camera_open__deps: ['$WebCamera', 'malloc', 'free', 'bc_camera_on_frame', 'bc_camera_on_failed',
                         'bc_camera_on_started'],
  bc_camera_open: function(width, height, maxWidth, maxHeight, fps) {
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) return 0;
    var id = WebCamera.nextId++;
    var v = document.createElement('video');
    v.muted = true;
    v.playsInline = true;
    v.className = 'bc-camera';
    v.style.cssText = 'position:fixed;left:0;top:0;width:2px;height:2px;opacity:0;pointer-events:none;';
    document.body.appendChild(v);
    var c = {id: id, element: v, width: width, height: height, maxWidth: maxWidth, maxHeight: maxHeight,
             fps: fps, stream: null, closed: false, last: -1e9, canvas: null, context: null, buffer: 0, timer: 0};
    WebCamera.cameras[id] = c;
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
    if (c.buffer) _free(c.buffer);
    c.buffer = 0;
  },
});

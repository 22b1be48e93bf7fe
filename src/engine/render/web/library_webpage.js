// The page's side of the web backend (WebBackend.cpp): the browser's Back,
// full screen, and how the canvas's picture is shown.
mergeInto(LibraryManager.library, {
  // Keeps one history entry of the page's own above the page, so that Back
  // (a phone's back gesture) comes to the app first: `onBack(self)` says 0
  // (taken: the entry is put back) or 1 (leave the page: Back goes on).
  bc_page_watch_back: function(onBack, self) {
    var guard = { bookcompanionBack: true };
    if (!(history.state && history.state.bookcompanionBack)) history.pushState(guard, '');
    window.addEventListener('popstate', function() {
      if ({{{ makeDynCall('ii', 'onBack') }}}(self)) {
        history.back();
      } else {
        history.pushState(guard, '');
      }
    });
  },

  // Full screen is the whole page's (the canvas and the video elements under
  // it). The browser grants it only close to a touch, click or key: when it
  // refuses, the request is made again from the next one's handler.
  $WebFullScreen: {
    waiting: null, // the handler waiting for the next touch, click or key
    kinds: ['pointerup', 'touchend', 'click', 'keyup'],
    element: function() { return document.fullscreenElement || document.webkitFullscreenElement || null; },
    stopWaiting: function() {
      if (!WebFullScreen.waiting) return;
      var handler = WebFullScreen.waiting;
      WebFullScreen.waiting = null;
      WebFullScreen.kinds.forEach(function(kind) { window.removeEventListener(kind, handler, true); });
    },
    request: function(again) {
      var root = document.documentElement;
      var ask = root.requestFullscreen || root.webkitRequestFullscreen;
      if (!ask) {
        console.log('window: this browser has no full screen for a page');
        return;
      }
      var refused = function(e) {
        if (WebFullScreen.element()) return;
        if (again) {
          console.log('window: full screen refused: ' + (e && e.message ? e.message : e));
          return;
        }
        console.log('window: full screen comes with the next touch, click or key');
        WebFullScreen.stopWaiting();
        var handler = function() {
          WebFullScreen.stopWaiting();
          if (!WebFullScreen.element()) WebFullScreen.request(true);
        };
        WebFullScreen.waiting = handler;
        WebFullScreen.kinds.forEach(function(kind) { window.addEventListener(kind, handler, true); });
      };
      try {
        var promise = ask.call(root, {navigationUI: 'hide'});
        if (promise && promise.catch) promise.catch(refused);
      } catch (e) {
        refused(e);
      }
    },
  },

  $WebFullScreen__postset: "if (typeof document !== 'undefined' && !ENVIRONMENT_IS_PTHREAD) {" +
    "document.addEventListener('fullscreenchange', function() {" +
    "console.log(WebFullScreen.element() ? 'window: full screen' : 'window: back to its own size'); }); }",

  bc_page_set_full_screen__deps: ['$WebFullScreen'],
  bc_page_set_full_screen: function(on) {
    WebFullScreen.stopWaiting();
    if (!on) {
      if (!WebFullScreen.element()) return;
      var exit = document.exitFullscreen || document.webkitExitFullscreen;
      var promise = exit.call(document);
      if (promise && promise.catch) promise.catch(function() {});
      return;
    }
    if (!WebFullScreen.element()) WebFullScreen.request(false);
  },

  // The canvas keeps its pixels from one frame to the next, so that a frame
  // redraws only what changed (asked before the program makes its WebGL
  // context).
  bc_page_keep_canvas_pixels__deps: ['$GL'],
  bc_page_keep_canvas_pixels: function() {
    if (GL.bcKeepsPixels) return;
    GL.bcKeepsPixels = true;
    var make = GL.createContext;
    GL.createContext = function(canvas, attributes) {
      attributes.preserveDrawingBuffer = true;
      return make.call(GL, canvas, attributes);
    };
  },

  // Where WebGL draws on the CPU, the browser composites the page on the
  // CPU too, and reads the whole WebGL canvas back after every frame drawn
  // into it (10 MB on a phone's screen). There, while frames redraw small
  // parts only (a playing video's seek bar), the WebGL canvas is left
  // see-through (it still takes every touch, click and key) and a 2D
  // canvas above it shows the picture: the parts each frame redrew are
  // read from WebGL and put into it. Frames that redraw most of the screen
  // (a scroll, a camera's picture) cost the browser's read back anyway, and
  // a copy on top: for them the WebGL canvas is shown itself again (it
  // holds the whole picture all along). Elsewhere the WebGL canvas is
  // always shown itself. The page's window.bcCanvasShownBy ('copy' or
  // 'webgl'), set before the program starts, chooses for a test.
  $WebScreen: {
    canvas: null, // the 2D canvas, where the page may show by copy
    context: null,
    copying: false, // the 2D canvas is what is shown
    smallRun: 0, // frames in a row that redrew small parts, while the WebGL canvas is shown
    largeShare: 0.5, // of the screen: a frame that redraws this much shows the WebGL canvas
    smallFramesToCopy: 2,
    show: function(copying) {
      if (WebScreen.copying === copying) return;
      WebScreen.copying = copying;
      WebScreen.canvas.style.visibility = copying ? 'visible' : 'hidden';
      Module['canvas'].style.opacity = copying ? '0' : '';
    },
    rows: null, // a part's pixels as WebGL gives them (bottom row first)
    software: function(gl) {
      var info = gl.getExtension('WEBGL_debug_renderer_info');
      var name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || '');
      return /SwiftShader|llvmpipe|softpipe|Software|Basic Render/i.test(name) ? name : '';
    },
    // The whole of the WebGL canvas into the 2D canvas, or only `boxes`
    // (x, y, w, h in canvas pixels, from the top left).
    copy: function(gl, boxes, count) {
      var source = Module['canvas'];
      var screen = WebScreen.canvas;
      var w = source.width, h = source.height;
      if (screen.width !== w || screen.height !== h) {
        screen.width = w;
        screen.height = h;
        count = 0; // a new size: everything
      }
      var parts = [];
      for (var i = 0; i < count; ++i) {
        var x = Math.max(0, Math.floor(HEAPF32[(boxes >> 2) + i * 4]));
        var y = Math.max(0, Math.floor(HEAPF32[(boxes >> 2) + i * 4 + 1]));
        var right = Math.min(w, Math.ceil(HEAPF32[(boxes >> 2) + i * 4] + HEAPF32[(boxes >> 2) + i * 4 + 2]));
        var bottom = Math.min(h, Math.ceil(HEAPF32[(boxes >> 2) + i * 4 + 1] + HEAPF32[(boxes >> 2) + i * 4 + 3]));
        if (right > x && bottom > y) parts.push([x, y, right - x, bottom - y]);
      }
      var area = parts.reduce(function(n, p) { return n + p[2] * p[3]; }, 0);
      if (!count || area >= WebScreen.largeShare * w * h) {
        WebScreen.smallRun = 0;
        WebScreen.show(false);
        return;
      }
      if (!WebScreen.copying) {
        if (++WebScreen.smallRun < WebScreen.smallFramesToCopy) return;
        parts = [[0, 0, w, h]]; // the 2D canvas is brought up to date once
      }
      var bound = gl.getParameter(gl.FRAMEBUFFER_BINDING);
      if (bound) gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      parts.forEach(function(p) { WebScreen.copyPart(gl, p[0], p[1], p[2], p[3], h); });
      if (bound) gl.bindFramebuffer(gl.FRAMEBUFFER, bound);
      WebScreen.show(true);
    },
    copyPart: function(gl, x, y, w, h, height) {
      var bytes = w * h * 4;
      if (!WebScreen.rows || WebScreen.rows.length < bytes) WebScreen.rows = new Uint8Array(bytes);
      var rows = WebScreen.rows.subarray(0, bytes);
      gl.readPixels(x, height - y - h, w, h, gl.RGBA, gl.UNSIGNED_BYTE, rows);
      // WebGL's rows go up, the 2D canvas's down; WebGL's colours are
      // premultiplied by their alpha (see-through pixels over a video, the
      // edges of what is drawn over it), an ImageData's are not.
      var image = new ImageData(w, h);
      var out = image.data;
      var stride = w * 4;
      for (var row = 0; row < h; ++row) {
        var from = (h - 1 - row) * stride;
        var to = row * stride;
        out.set(rows.subarray(from, from + stride), to);
      }
      for (var i = 3; i < bytes; i += 4) {
        var a = out[i];
        if (a === 255 || a === 0) continue;
        var scale = 255 / a;
        out[i - 3] = out[i - 3] * scale + 0.5;
        out[i - 2] = out[i - 2] * scale + 0.5;
        out[i - 1] = out[i - 1] * scale + 0.5;
      }
      WebScreen.context.putImageData(image, x, y);
    },
  },

  // 1 when the page shows the canvas's picture through a copy (see
  // $WebScreen); called once the program's WebGL context is made.
  bc_page_show_by_copy__deps: ['$WebScreen', '$GL'],
  bc_page_show_by_copy: function() {
    var gl = GL.currentContext && GL.currentContext.GLctx;
    var source = Module['canvas'];
    if (!gl || !source || !source.parentNode) return 0;
    var asked = window['bcCanvasShownBy'];
    var software = WebScreen.software(gl);
    if (asked === 'webgl' || (asked !== 'copy' && !software)) return 0;
    var screen = document.createElement('canvas');
    screen.className = 'bc-screen';
    screen.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;display:block;pointer-events:none;' +
                           'margin:0;padding:0;border:0;visibility:hidden;';
    source.parentNode.insertBefore(screen, source.nextSibling);
    WebScreen.canvas = screen;
    // Desynchronized: the browser copies less of the canvas at each frame
    // (about half the cost of a 2D canvas this size, headless chromium).
    WebScreen.context = screen.getContext('2d', {desynchronized: true});
    // (While the copy is shown the WebGL canvas is see-through by its
    // opacity, which keeps it in the page for input.)
    console.log('window: while frames redraw small parts, the canvas is shown through a 2D copy of them (' +
                (software ? 'WebGL draws on the CPU here: ' + software : 'asked by the page') + ')');
    return 1;
  },

  bc_page_show_parts__deps: ['$WebScreen', '$GL'],
  bc_page_show_parts: function(boxes, count) {
    var gl = GL.currentContext && GL.currentContext.GLctx;
    if (gl && WebScreen.canvas) WebScreen.copy(gl, boxes, count);
  },

  bc_page_is_full_screen__deps: ['$WebFullScreen'],
  bc_page_is_full_screen: function() {
    return WebFullScreen.element() ? 1 : 0;
  },
});

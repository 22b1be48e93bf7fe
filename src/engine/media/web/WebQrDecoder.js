// The page's side of the web QrDecoder (QrDecoder.cpp, WebQrDecoder.h): the
// decoder worker, started once on the page's main thread, handed the app's
// memory once, and then each request's address. The worker answers a
// request inside the app's memory and wakes its waiting thread itself; this
// side only fails the requests still open when the worker is lost (its
// program could not be fetched, or it stopped). A new worker is started
// for the next request, but not sooner than `retryMs` after a loss: the
// requests of that time wait for it (the camera's paced reading has one
// in flight), so a decoder that cannot be fetched costs one try at a time.
//
// The worker is started once the app's first screen is on the page (the
// page's "bc-first-screen" event), at the next idle moment, so that its
// program is fetched and compiled while the reader is still on the first
// screens, and the first picture of a camera finds it ready; a camera that
// opens sooner starts it itself (PrepareWebQrDecoder).

mergeInto(LibraryManager.library, {
  $WebQr: {
    worker: null,
    open: {},  // request address -> true, until the worker says it answered
    queue: [], // requests not yet handed to a worker
    lostAt: -Infinity,
    retryMs: 5000,
    timer: null,

    start: function() {
      if (WebQr.worker) return WebQr.worker;
      console.log('Web app: the code reader\'s worker starts');
      var worker;
      try {
        worker = new Worker(new URL('bookcompanion-qr.js', document.baseURI).href, { name: 'qr-decoder' });
      } catch (e) {
        WebQr.lostAt = Date.now();
        WebQr.failOpen('QR decode: the decoder could not be started: ' + (e && e.message ? e.message : e));
        return null;
      }
      worker.onmessage = function(e) {
        var m = e.data || {};
        if (m.answered) delete WebQr.open[m.answered];
        if (m.lost) WebQr.lose(worker, 'QR decode: the decoder stopped: ' + m.lost);
      };
      worker.onerror = function(e) {
        if (e && e.preventDefault) e.preventDefault();
        WebQr.lose(worker, 'QR decode: the decoder could not be loaded' + (e && e.message ? ': ' + e.message : ''));
      };
      worker.postMessage({ memory: wasmMemory });
      WebQr.worker = worker;
      return worker;
    },

    // Starts the worker unless it runs, or was lost a moment ago.
    prepare: function() {
      if (!WebQr.worker && Date.now() >= WebQr.lostAt + WebQr.retryMs) WebQr.start();
    },

    // Hands the waiting requests to the worker, starting one when it is time.
    flush: function() {
      if (!WebQr.worker) {
        var wait = WebQr.lostAt + WebQr.retryMs - Date.now();
        if (wait > 0) {
          if (!WebQr.timer) WebQr.timer = setTimeout(function() { WebQr.timer = null; WebQr.flush(); }, wait);
          return;
        }
        if (!WebQr.start()) return;
      }
      while (WebQr.queue.length) WebQr.worker.postMessage({ request: WebQr.queue.shift() });
    },

    lose: function(worker, reason) {
      if (WebQr.worker !== worker) return;
      WebQr.worker = null;
      WebQr.lostAt = Date.now();
      try { worker.terminate(); } catch (e) {}
      console.log(reason);
      WebQr.failOpen(reason);
    },

    // Answers every open request with `reason` and wakes its thread.
    failOpen: function(reason) {
      var open = Object.keys(WebQr.open);
      WebQr.open = {};
      WebQr.queue = [];
      open.forEach(function(key) {
        var request = Number(key);
        var capacity = HEAP32[(request >> 2) + 6];
        var answer = HEAP32[(request >> 2) + 7] >>> 0;
        var size = stringToUTF8(reason, answer, capacity);
        Atomics.store(HEAP32, (request >> 2) + 1, size);
        Atomics.store(HEAP32, request >> 2, 2);
        Atomics.notify(HEAP32, request >> 2);
      });
    },
  },

  // After the first screen, at idle (or a second later at most).
  $WebQr__postset: "if (typeof document !== 'undefined' && !ENVIRONMENT_IS_PTHREAD) " +
    "window.addEventListener('bc-first-screen', function() { " +
    "var go = function() { WebQr.prepare(); }; " +
    "if (typeof requestIdleCallback === 'function') requestIdleCallback(go, {timeout: 1000}); " +
    "else setTimeout(go, 200); }, {once: true});",

  bc_qr_prepare__deps: ['$WebQr'],
  bc_qr_prepare__proxy: 'async',
  bc_qr_prepare: function() {
    WebQr.prepare();
  },

  bc_qr_post__deps: ['$WebQr'],
  bc_qr_post__proxy: 'async',
  bc_qr_post: function(request) {
    WebQr.open[request] = true;
    WebQr.queue.push(request);
    WebQr.flush();
  },
});

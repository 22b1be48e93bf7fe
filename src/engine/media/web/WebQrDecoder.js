// The page's side of the web QrDecoder (QrDecoder.cpp, WebQrDecoder.h): the
// decoder worker, started on the page's main thread and handed the app's
// memory and the mailbox's address once. The worker then takes the
// requests from the mailbox and answers them inside the app's memory,
// waking their threads itself; this side only starts it, and answers the
// requests still open when the worker is lost (its program could not be
// fetched, or it stopped). A new worker is started for the next request,
// but not sooner than `retryMs` after a loss: the requests of that time
// wait for it (the camera's paced reading has one in flight), so a decoder
// that cannot be fetched costs one try at a time.
//
// The worker is started once the app's first screen is on the page (the
// page's "bc-first-screen" event), at the next idle moment, so that its
// program is fetched and compiled while the reader is still on the first
// screens, and the first picture of a camera finds it ready; a camera that
// opens sooner starts it itself (PrepareWebQrDecoder).

mergeInto(LibraryManager.library, {
  $WebQr: {
    worker: null,
    box: 0, // the mailbox's address (WebQrMailbox)
    slots: 8,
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
        if (m.lost) WebQr.lose(worker, 'QR decode: the decoder stopped: ' + m.lost);
      };
      worker.onerror = function(e) {
        if (e && e.preventDefault) e.preventDefault();
        WebQr.lose(worker, 'QR decode: the decoder could not be loaded' + (e && e.message ? ': ' + e.message : ''));
      };
      worker.postMessage({ memory: wasmMemory, mailbox: WebQr.box });
      WebQr.worker = worker;
      return worker;
    },

    // Starts a worker unless one runs; after a loss, once `retryMs` passed.
    prepare: function(box) {
      if (box) WebQr.box = box;
      if (!WebQr.box) WebQr.box = _bc_qr_mailbox();
      if (WebQr.worker) return;
      var wait = WebQr.lostAt + WebQr.retryMs - Date.now();
      if (wait > 0) {
        if (!WebQr.timer) WebQr.timer = setTimeout(function() { WebQr.timer = null; WebQr.prepare(); }, wait);
        return;
      }
      WebQr.start();
    },

    lose: function(worker, reason) {
      if (WebQr.worker !== worker) return;
      WebQr.worker = null;
      WebQr.lostAt = Date.now();
      try { worker.terminate(); } catch (e) {}
      console.log(reason);
      WebQr.failOpen(reason);
    },

    // Answers every request of the mailbox (and the one the lost worker was
    // answering) with `reason` and wakes its thread.
    failOpen: function(reason) {
      if (!WebQr.box) return;
      var at = WebQr.box >> 2;
      Atomics.store(HEAP32, at + 1, 0); // no worker takes requests
      var open = [];
      var current = Atomics.exchange(HEAP32, at + 2, 0);
      if (current) open.push(current >>> 0);
      for (var i = 0; i < WebQr.slots; ++i) {
        var request = Atomics.exchange(HEAP32, at + 3 + i, 0);
        if (request) open.push(request >>> 0);
      }
      open.forEach(function(request) {
        if (Atomics.load(HEAP32, request >> 2) !== 0) return; // answered already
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
  bc_qr_prepare: function(box) {
    WebQr.prepare(box);
  },
});

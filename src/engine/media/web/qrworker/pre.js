// The decoder worker's side (runs before its program, in the worker): the
// app's page sends the app's memory and the address of the mailbox once
// (see WebQrDecoder.h for its layout). Once its program is ready, the worker
// takes each request the app's threads put into the mailbox, copies the
// picture from the app's memory, decodes it, writes the answer back into
// the request, sets its state and wakes the app's waiting thread; between
// requests it waits on the mailbox. The page's main thread is not on the
// way of a request.
var bcQr = { app: null, box: 0, ready: false, serving: false };

function bcQrAnswer(request) {
  var app = new Int32Array(bcQr.app.buffer);
  var at = request >> 2;
  var rgba = app[at + 2] >>> 0, width = app[at + 3], height = app[at + 4], all = app[at + 5];
  var capacity = app[at + 6], answer = app[at + 7] >>> 0;
  var state = 2, bytes;
  var pixels = _bc_qr_worker_pixels(width * height * 4);
  if (!pixels) {
    bytes = new TextEncoder().encode('QR decode: no memory for a ' + width + 'x' + height + ' picture');
  } else {
    new Uint8Array(wasmMemory.buffer, pixels, width * height * 4)
      .set(new Uint8Array(bcQr.app.buffer, rgba, width * height * 4));
    var out = _malloc(8);
    state = _bc_qr_worker_decode(width, height, all, out, out + 4);
    var own = new Uint32Array(wasmMemory.buffer);
    bytes = new Uint8Array(wasmMemory.buffer, own[out >> 2], own[(out >> 2) + 1]);
    _free(out);
  }
  if (bytes.length > capacity) {
    state = 2;
    bytes = new TextEncoder().encode('QR decode: the answer does not fit (' + bytes.length + ' bytes)');
  }
  new Uint8Array(bcQr.app.buffer, answer, bytes.length).set(bytes);
  app = new Int32Array(bcQr.app.buffer);
  Atomics.store(app, at + 1, bytes.length);
  Atomics.store(app, at, state);
  Atomics.notify(app, at);
}

// Serves the mailbox until the worker is ended.
function bcQrServe() {
  if (bcQr.serving || !bcQr.ready || !bcQr.app || !bcQr.box) return;
  bcQr.serving = true;
  var box = bcQr.box >> 2;
  Atomics.store(new Int32Array(bcQr.app.buffer), box + 1, 1); // a worker takes requests
  for (;;) {
    // (The app's memory may have grown: a view of its current size each round.)
    var app = new Int32Array(bcQr.app.buffer);
    var seen = Atomics.load(app, box);
    var took = false;
    for (var i = 0; i < 8; ++i) {
      var request = Atomics.exchange(app, box + 3 + i, 0);
      if (!request) continue;
      Atomics.store(app, box + 2, request);
      try {
        bcQrAnswer(request >>> 0);
      } catch (e) {
        // The page ends this worker and answers the request (still `current`).
        postMessage({ lost: String(e && e.message ? e.message : e) });
        return;
      }
      app = new Int32Array(bcQr.app.buffer);
      Atomics.store(app, box + 2, 0);
      took = true;
    }
    if (!took) Atomics.wait(app, box, seen);
  }
}

self.onmessage = function(e) {
  var m = e.data || {};
  if (m.memory) bcQr.app = m.memory;
  if (m.mailbox) bcQr.box = m.mailbox;
  bcQrServe();
};

Module['onRuntimeInitialized'] = function() { bcQr.ready = true; bcQrServe(); };
Module['onAbort'] = function(what) { postMessage({ lost: String(what) }); };
Module['print'] = function(text) { console.log(text); };
Module['printErr'] = function(text) { console.log(text); };

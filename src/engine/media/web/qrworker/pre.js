// The decoder worker's side (runs before its program, in the worker): the
// app's page sends the app's memory once, then the address of each request
// (see WebQrDecoder.h for its layout). The picture is copied from the app's
// memory, decoded, and the answer written back into the request, whose
// state is then set and the app's waiting thread woken; the page is told
// the request is answered. Requests that come before the program is ready
// wait in turn.
var bcQr = { app: null, ready: false, queue: [] };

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
  postMessage({ answered: request });
}

function bcQrPump() {
  while (bcQr.ready && bcQr.app && bcQr.queue.length) bcQrAnswer(bcQr.queue.shift());
}

self.onmessage = function(e) {
  var m = e.data || {};
  if (m.memory) bcQr.app = m.memory;
  if (m.request) bcQr.queue.push(m.request);
  bcQrPump();
};

Module['onRuntimeInitialized'] = function() { bcQr.ready = true; bcQrPump(); };
Module['onAbort'] = function(what) { postMessage({ lost: String(what) }); };
Module['print'] = function(text) { console.log(text); };
Module['printErr'] = function(text) { console.log(text); };

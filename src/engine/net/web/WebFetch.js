// The browser's side of the engine's HTTP client (see WebFetch.h): each
// transfer is one fetch(), its head and body pieces handed to C++ as they
// arrive, its time-outs kept by timers. Everything runs on the page's main
// thread, as the C++ side does.

mergeInto(LibraryManager.library, {
  $WebFetch: {
    transfers: {}, // id -> {controller, timers, received, expected}

    // The text of a header list for C++: "name: value" lines.
    headerLines: function(headers) {
      var lines = [];
      headers.forEach(function(value, name) { lines.push(name + ': ' + value); });
      return lines.join('\n');
    },

    // The status line an HTTP/1.1 answer carries; an answer without a
    // reason phrase (HTTP/2 and later have none) gets the usual one.
    statusLine: function(response) {
      var reasons = {200: 'OK', 204: 'No Content', 206: 'Partial Content', 301: 'Moved Permanently',
                     302: 'Found', 304: 'Not Modified', 400: 'Bad Request', 401: 'Unauthorized',
                     403: 'Forbidden', 404: 'Not Found', 405: 'Method Not Allowed', 408: 'Request Timeout',
                     410: 'Gone', 412: 'Precondition Failed', 416: 'Range Not Satisfiable',
                     429: 'Too Many Requests', 500: 'Internal Server Error', 502: 'Bad Gateway',
                     503: 'Service Unavailable', 504: 'Gateway Timeout'};
      if (response.statusText)
        return 'HTTP/1.1 ' + response.status + ' ' + response.statusText;
      return 'HTTP/2 ' + response.status + (reasons[response.status] ? ' ' + reasons[response.status] : '');
    },

    withString: function(text, f) {
      var size = lengthBytesUTF8(text) + 1;
      var ptr = _malloc(size);
      stringToUTF8(text, ptr, size);
      try { f(ptr); } finally { _free(ptr); }
    },

    // Ends a transfer from the JS side: forgets it, stops its timers and
    // tells C++ once.
    end: function(id, kind, error) {
      var t = WebFetch.transfers[id];
      if (!t) return;
      WebFetch.stop(id);
      WebFetch.withString(error || '', function(ptr) { _bc_fetch_on_end(id, kind, ptr); });
    },

    stop: function(id) {
      var t = WebFetch.transfers[id];
      if (!t) return;
      delete WebFetch.transfers[id];
      clearTimeout(t.totalTimer);
      clearTimeout(t.stallTimer);
      try { t.controller.abort(); } catch (e) {}
    },

    armStall: function(id) {
      var t = WebFetch.transfers[id];
      if (!t || !t.stallMs) return;
      clearTimeout(t.stallTimer);
      t.stallTimer = setTimeout(function() {
        WebFetch.end(id, 1, 'Operation too slow. Less than 1 bytes/sec transferred the last ' +
                                Math.max(1, Math.round(t.stallMs / 1000)) + ' seconds');
      }, t.stallMs);
    },

    run: async function(id, method, url, headerText, wantBody) {
      var t = WebFetch.transfers[id];
      var headers = new Headers();
      try {
        headerText.split('\n').forEach(function(line) {
          var colon = line.indexOf(':');
          if (colon > 0) headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
        });
      } catch (e) {
        WebFetch.end(id, 1, 'Bad request header: ' + e.message);
        return;
      }
      var response;
      try {
        // No cache: every request goes to the server, as the desktop client's
        // do, and a conditional request sees its 304.
        response = await fetch(url, {method: method, headers: headers, cache: 'no-store', redirect: 'follow',
                                     credentials: 'same-origin', signal: t.controller.signal});
      } catch (e) {
        WebFetch.end(id, 1, 'Could not connect to ' + url + ': ' + (e && e.message ? e.message : e));
        return;
      }
      if (WebFetch.transfers[id] !== t) return;
      WebFetch.armStall(id);
      var encoding = response.headers.get('content-encoding');
      var length = response.headers.get('content-length');
      var expected = -1;
      if (length !== null && /^\d+$/.test(length.trim()) && (!encoding || encoding.trim() === 'identity'))
        expected = Number(length.trim());
      t.expected = expected;
      WebFetch.withString(WebFetch.statusLine(response), function(line) {
        WebFetch.withString(WebFetch.headerLines(response.headers), function(lines) {
          _bc_fetch_on_head(id, response.status, line, lines, expected);
        });
      });
      if (WebFetch.transfers[id] !== t) return;
      if (!wantBody || !response.body) {
        WebFetch.end(id, 0, '');
        return;
      }
      var reader = response.body.getReader();
      try {
        for (;;) {
          var piece = await reader.read();
          if (WebFetch.transfers[id] !== t) {
            reader.cancel().catch(function() {});
            return;
          }
          if (piece.done) break;
          var bytes = piece.value;
          if (!bytes.length) continue;
          WebFetch.armStall(id);
          var ptr = _malloc(bytes.length);
          HEAPU8.set(bytes, ptr);
          var taken = _bc_fetch_on_chunk(id, ptr, bytes.length);
          _free(ptr);
          t.received += bytes.length;
          if (!taken) {
            WebFetch.stop(id); // C++ has ended it already
            reader.cancel().catch(function() {});
            return;
          }
        }
      } catch (e) {
        if (WebFetch.transfers[id] !== t) return;
        var text = t.expected >= 0 && t.received < t.expected
                       ? 'transfer closed with ' + (t.expected - t.received) + ' bytes remaining to read'
                       : 'The transfer was cut after ' + t.received + ' bytes';
        WebFetch.end(id, 1, text + ' (' + (e && e.message ? e.message : e) + ')');
        return;
      }
      WebFetch.end(id, 0, '');
    },
  },

  bc_fetch_start__deps: ['$WebFetch', 'malloc', 'free', 'bc_fetch_on_head', 'bc_fetch_on_chunk', 'bc_fetch_on_end'],
  bc_fetch_start: function(id, method, url, headers, timeoutMs, stallMs, wantBody) {
    var t = {controller: new AbortController(), totalTimer: 0, stallTimer: 0, received: 0, expected: -1,
             stallMs: stallMs};
    WebFetch.transfers[id] = t;
    var started = Date.now();
    if (timeoutMs > 0) {
      t.totalTimer = setTimeout(function() {
        WebFetch.end(id, 1, 'Operation timed out after ' + (Date.now() - started) + ' milliseconds with ' +
                                t.received + ' bytes received');
      }, timeoutMs);
    }
    WebFetch.armStall(id);
    WebFetch.run(id, UTF8ToString(method), UTF8ToString(url), UTF8ToString(headers), wantBody);
  },

  bc_fetch_abort__deps: ['$WebFetch'],
  bc_fetch_abort: function(id) {
    WebFetch.stop(id);
  },
});

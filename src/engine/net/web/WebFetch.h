#pragma once
// The C functions between HttpServiceWeb.cpp and WebFetch.js, the browser's
// side of HTTP: the page runs each transfer with fetch() and hands what
// arrives back to C++ on the main thread, as it arrives.
//
// A transfer is named by the id C++ gave it. Once C++ has called
// bc_fetch_abort, or JS has called bc_fetch_on_end, the id is dead on both
// sides; calls for a dead id are ignored.

#include <cstdint>

extern "C" {

// Browser side (WebFetch.js).

// Starts fetch(url). `headers`: "Name: value" lines joined by '\n' (may be
// empty). `timeoutMs` bounds the whole transfer, `stallMs` the time without
// a byte; 0 = no bound. `wantBody` 0 for HEAD.
void bc_fetch_start(int id, const char* method, const char* url, const char* headers, double timeoutMs,
                    double stallMs, int wantBody);
// Stops the transfer at once; no callback follows.
void bc_fetch_abort(int id);

// C++ side (HttpServiceWeb.cpp), called by WebFetch.js.

// The final answer's head: status code, the status line made from it, and
// the headers as "name: value" lines joined by '\n'. `expected` is the
// body's length when the answer tells it and it is not content-encoded,
// else -1.
void bc_fetch_on_head(int id, int status, const char* statusLine, const char* headers, double expected);
// A piece of the body. Returns 0 when the piece could not be taken (the
// file could not be written): the browser then stops the transfer, and C++
// has already ended it.
int bc_fetch_on_chunk(int id, const std::uint8_t* data, int length);
// The transfer is over: `kind` 0 = the body is complete, 1 = a connection
// error (with `error` its text).
void bc_fetch_on_end(int id, int kind, const char* error);
}

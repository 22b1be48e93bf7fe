#pragma once

// Fault: one way the content server misbehaves on purpose, so that tests can show how a
// client copes with a broken server. Fields combine; leave a field at its default to keep
// that part of the answer correct. Written with designated initialisers:
//
//     server.SetFault("booksData.json", {.status = 503});
//     server.SetFault("fox_forest_01.mp4", {.stall = 200ms, .dropAfterBytes = 4096});
//     server.SetFaultForAllPaths({.omitContentLength = true});

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace contentserver {

struct Fault {
    // Answer with this HTTP status and a short text body instead of the file.
    std::optional<int> status;
    // Send the body chunked, without a "Content-Length" header.
    bool omitContentLength = false;
    // Send this text as the "Content-Length" header (e.g. "abc") and end the body by
    // closing the connection. Ignored when omitContentLength is set.
    std::optional<std::string> contentLengthText;
    // Wait this long before answering. Stopping the server ends the wait at once.
    std::chrono::milliseconds stall{0};
    // Close the connection after this many body bytes, whatever the headers promised.
    std::optional<std::uint64_t> dropAfterBytes;

    // Answer the first `afterRequests` requests for the path correctly and misbehave from
    // then on (a probe passes, the download after it fails).
    std::size_t afterRequests = 0;
    // Answer "302 Found" with this "Location" instead of the file.
    std::optional<std::string> redirectTo;
    // Send no body bytes at all, as a 304 must ({.status = 304, .omitBody = true}).
    bool omitBody = false;
    // Send the status line "HTTP/1.1 200 OK" and part of a header line, then close the
    // connection: the head ends in the middle.
    bool closeMidHeader = false;
    // Send the body with neither "Content-Length" nor chunking, ending it by closing the
    // connection (with dropAfterBytes: a body without a length, cut). A HEAD still tells
    // the length.
    bool closeDelimited = false;
    // Answer a HEAD without "Content-Length" (with closeDelimited: the length is told nowhere).
    bool headWithoutLength = false;
    // Send the body at most this fast (bytes per second), as a slow link would.
    std::optional<std::uint64_t> bytesPerSecond;
    // Apply the fault to only this many GET requests for the path, then answer normally
    // again (the fault is then cleared); HEAD requests are answered normally meanwhile.
    std::optional<int> onlyFirstGets;
};

} // namespace contentserver

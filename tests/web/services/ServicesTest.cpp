// The web services (HTTP on Fetch, the stored data folder, reachability,
// the system language) in a real browser, against the real content server.
// The page runs one suite, named by its address (?suite=NAME); each case
// prints "PASS name" or "FAIL name: why", and the suite ends with
// "DONE passed=N failed=M". run-services-test.mjs drives the browser: it
// reloads the page between the stored-folder suites, throttles the quota,
// takes the page offline and sets its languages.

#include "engine/io/Files.h"
#include "engine/io/web/WebDataFolder.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpService.h"
#include "engine/net/NetworkMonitor.h"
#include "engine/sys/SystemInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emscripten/emscripten.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Read from the page's address in main before a suite is set up. Cases append a file name
// directly, so the value has to end with a slash.
std::string g_base; // http://host:port/public/files/
// These two count checks, not cases: a case that makes six checks adds six to the totals in the
// DONE line.
int g_passed = 0;
int g_failed = 0;

// A parameter that is absent gives null in JavaScript, which the || turns into an empty string.
// The name is pasted between single quotes, so it must not contain one. The returned std::string
// copies the text out of the buffer that Emscripten reuses on its next call.
std::string Query(const char* name) {
    const std::string script = std::string("new URLSearchParams(location.search).get('") + name + "') || ''";
    return emscripten_run_script_string(script.c_str());
}

// The reason is printed only on failure, so callers can pass text that describes the bad outcome
// without testing the result first. A failed check does not stop the case; the code after it still
// runs.
void Check(const std::string& name, bool ok, const std::string& why = {}) {
    if (ok) {
        ++g_passed;
        std::printf("PASS %s\n", name.c_str());
    } else {
        ++g_failed;
        std::printf("FAIL %s: %s\n", name.c_str(), why.c_str());
    }
}

// A text short enough for a report line.
std::string Short(const std::string& text) {
    // Up to 80 bytes pass unchanged. A text of 300000 bytes becomes its first 60 bytes followed by
    // "... (300000 bytes)", so a wrong body still shows how long it was.
    return text.size() <= 80 ? text : text.substr(0, 60) + "... (" + std::to_string(text.size()) + " bytes)";
}

// On a mismatch both sides are converted to std::string for the report, so numbers have to go
// through Str or std::to_string first.
template <class A, class B> void Equal(const std::string& name, const A& got, const B& want) {
    if (got == want)
        Check(name, true);
    else
        Check(name, false, "got [" + Short(std::string(got)) + "], want [" + Short(std::string(want)) + "]");
}

std::string Str(long v) {
    return std::to_string(v);
}

// Builds the bytes that a test file should hold from offset "from" on, so any slice can be checked
// without the whole: Pattern(1000, 299000) equals the last 1000 bytes of Pattern(300000). The
// bytes start 0, 131, 6 (262 & 0xff). The multiplication alone would repeat every 256 bytes; the
// shifted term adds one more every 512, so a block that landed at the wrong offset is far more
// likely to show.
std::string Pattern(std::size_t n, std::size_t from = 0) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(((from + i) * 131u + ((from + i) >> 9)) & 0xff);
    return s;
}

// One case: sets up its requests, then is asked every frame whether it is
// over (it then checks what it saw); a case past its deadline fails.
struct Case {
    std::string name;
    // Called once. It may also make checks that must hold before the next frame starts.
    std::function<void()> start;
    std::function<bool()> over; // each frame, after OnFrameBegin
    // Counted from g_caseStart and tested only in a frame where over() has returned false.
    double deadlineSeconds = 15;
};

// The suite function fills this list before the main loop starts, and Frame then works through it
// in order, one case at a time. Cases of one suite can therefore share request variables, as long
// as each start sets those its over() reads.
std::vector<Case> g_cases;
std::size_t g_current = 0;
// In seconds, from emscripten_get_now, which counts milliseconds.
double g_caseStart = 0;
// False means that the case at g_current still has to be started. It goes back to false whenever
// g_current moves on.
bool g_started = false;
bool g_finished = false;

// Requests a case is waiting for that must not turn done between frames.
std::vector<HttpRequestPtr> g_watched;

// Prepares a request whose body is kept in memory but does not send it, so the caller can still
// add headers or time-outs before Send.
HttpRequestPtr Get(const std::string& url) {
    auto r = HttpRequest::Get(url);
    r->SetBodyInMemory();
    return r;
}

// True only when each listed request has finished, whether it succeeded or failed; the results are
// checked separately.
bool Done(std::initializer_list<HttpRequestPtr> requests) {
    for (const auto& r : requests)
        if (!r->IsDone())
            return false;
    return true;
}

// A file that cannot be read gives a marker text instead of an empty string, so a comparison tells
// it apart from a file that exists but is empty.
std::string ReadFile(const std::string& path) {
    return Files::ReadAllText(path).value_or("<missing>");
}

// ---- HTTP ----

void HttpSuite() {
    // Static because the case functions run from Frame, long after this function has returned.
    // Static locals need no capture, so the start and over() of a case see the same requests.
    static HttpRequestPtr a, b, c, d, e;
    g_cases.push_back({"get keeps the body, the status and the headers in any case",
                       [] {
                           a = Get(g_base + "hello.txt");
                           a->Send();
                           // Asked straight after Send, in the same frame: even a failure known at
                           // once must not show before the next frame starts.
                           Check("a request is not done in the frame it is sent", !a->IsDone());
                           // Frame compares the done state of these requests from the end of one
                           // frame to the start of the next. The list stays in force until another
                           // case replaces it.
                           g_watched = {a};
                       },
                       [] {
                           if (!a->IsDone())
                               return false;
                           Equal("get: result", ToString(a->Result()), "Success");
                           // The body is 29 characters and a line feed, which is where the 30 in
                           // the length and byte count checks below comes from.
                           Equal("get: body", a->BodyText(), "hello from the content server\n");
                           Equal("get: code", Str(a->ResponseCode()), "200");
                           Equal("get: header by lower-case name",
                                 a->GetResponseHeader("content-length").value_or(""), "30");
                           Equal("get: header by mixed-case name",
                                 a->GetResponseHeader("Content-LENGTH").value_or(""), "30");
                           Check("get: a missing header reads as none", !a->GetResponseHeader("X-Not-There"));
                           Check("get: progress 1 once done", a->DownloadProgress() == 1.0f);
                           Equal("get: bytes counted", Str(static_cast<long>(a->DownloadedBytes())), "30");
                           Equal("get: no error text", a->Error(), "");
                           return true;
                       }});

    struct Failure {
        const char* name;
        std::string url;
        const char* result;
        long code;
        // Only the beginning is compared, so the rest of the message may vary, such as the byte
        // counts after "transfer closed with".
        const char* errorStart;
    };
    static std::vector<Failure> failures;
    static std::vector<HttpRequestPtr> failing;
    g_cases.push_back(
        {"failures come with their kind and text",
         [] {
             // The code is 0 where no HTTP answer arrived at all. The body cut short keeps 200,
             // because its status line had arrived before the connection failed, yet its result is
             // still ConnectionError.
             failures = {
                 {"missing file", g_base + "missing.txt", "ProtocolError", 404, "HTTP/1.1 404 Not Found"},
                 {"server error", g_base + "busy.txt", "ProtocolError", 503, "HTTP/1.1 503"},
                 {"nothing listening", "http://127.0.0.1:9/x", "ConnectionError", 0,
                  "Could not connect to http://127.0.0.1:9/x"},
                 {"other scheme", "ftp://127.0.0.1/x", "ConnectionError", 0,
                  "Protocol \"ftp\" not supported"},
                 {"body cut short", g_base + "cut.bin", "ConnectionError", 200, "transfer closed with"},
             };
             failing.clear();
             for (auto& f : failures) {
                 failing.push_back(Get(f.url));
                 failing.back()->Send();
             }
         },
         [] {
             for (auto& r : failing)
                 if (!r->IsDone())
                     return false;
             for (std::size_t i = 0; i < failures.size(); ++i) {
                 const auto& f = failures[i];
                 const auto& r = failing[i];
                 Equal(std::string("failure, ") + f.name + ": result", ToString(r->Result()), f.result);
                 Equal(std::string("failure, ") + f.name + ": code", Str(r->ResponseCode()), Str(f.code));
                 // rfind with position 0 can match only at the very start, so this is a "starts
                 // with" test that does not search the rest of the text.
                 Check(std::string("failure, ") + f.name + ": error text",
                       r->Error().rfind(f.errorStart, 0) == 0, "error [" + r->Error() + "]");
             }
             return true;
         }});

    g_cases.push_back({"head tells the length without a body",
                       [] {
                           // The body is collected in memory here too, so that the check for an
                           // empty body really looks at what was received.
                           a = HttpRequest::Head(g_base + "big.bin");
                           a->SetBodyInMemory();
                           a->Send();
                       },
                       [] {
                           if (!a->IsDone())
                               return false;
                           Equal("head: result", ToString(a->Result()), "Success");
                           Equal("head: length", a->GetResponseHeader("Content-Length").value_or(""),
                                 "300000");
                           Check("head: no body", a->BodyBytes().empty());
                           return true;
                       }});

    static std::string etag;
    g_cases.push_back({"conditional requests and ranges reach the server as set",
                       [] {
                           a = Get(g_base + "big.bin");
                           a->Send();
                       },
                       [] {
                           // The case has two phases, because the later requests need the ETag
                           // from the first answer. The step survives between frames and is never
                           // set back, so the case can run only once per page load.
                           static int step = 0;
                           if (step == 0) {
                               if (!a->IsDone())
                                   return false;
                               etag = a->GetResponseHeader("ETag").value_or("");
                               Check("validators: the answer has an ETag", !etag.empty());
                               // Sends back the validator just received, so the server can answer
                               // 304. That counts as Success with an empty body, not as a protocol
                               // error.
                               b = Get(g_base + "big.bin");
                               b->SetRequestHeader("If-None-Match", etag);
                               b->Send();
                               c = Get(g_base + "big.bin");
                               // The file has 300000 bytes, so an open range from 299000 asks for
                               // the last 1000, reported as 299000-299999 because both ends are
                               // included.
                               c->SetRequestHeader("Range", "bytes=299000-");
                               c->SetRequestHeader("If-Range", etag);
                               c->Send();
                               d = Get(g_base + "big.bin");
                               d->SetRequestHeader("Range", "bytes=299000-");
                               // A validator that does not match makes the server ignore the range
                               // and send the whole file with 200. A resume has to notice this, or
                               // it would append a complete file to a partial one.
                               d->SetRequestHeader("If-Range", "\"another-version\"");
                               d->Send();
                               step = 1;
                               return false;
                           }
                           if (!Done({b, c, d}))
                               return false;
                           Equal("if-none-match: 304", Str(b->ResponseCode()), "304");
                           Equal("if-none-match: not an error", ToString(b->Result()), "Success");
                           Check("if-none-match: no body", b->BodyBytes().empty());
                           Equal("range: 206", Str(c->ResponseCode()), "206");
                           Equal("range: content-range", c->GetResponseHeader("Content-Range").value_or(""),
                                 "bytes 299000-299999/300000");
                           // Comparing content as well as length proves that the part starts at
                           // the right offset.
                           Check("range: the body is the rest", c->BodyText() == Pattern(1000, 299000));
                           Equal("if-range of another version: whole file", Str(d->ResponseCode()), "200");
                           Equal("if-range of another version: length",
                                 Str(static_cast<long>(d->BodyBytes().size())), "300000");
                           return true;
                       }});

    static std::vector<float> progress;
    g_cases.push_back({"progress rises and a slow transfer outlives its stall time-out",
                       [] {
                           progress.clear();
                           a = Get(g_base + "slow.bin");
                           // This limits silence, not total time: as long as bytes keep coming
                           // within each second, the transfer may last longer than the limit. The
                           // case's own deadline is raised to 20 seconds to leave room for that.
                           a->SetStallTimeout(1.0);
                           a->Send();
                           g_watched = {a};
                       },
                       [] {
                           if (!a->IsDone()) {
                               // One sample per frame while the transfer runs. The value at
                               // completion is not added, so the check below for a value between 0
                               // and 1 cannot be met by the end state.
                               progress.push_back(a->DownloadProgress());
                               return false;
                           }
                           Equal("slow: result", ToString(a->Result()), "Success");
                           bool rising = true, between = false;
                           // Equal neighbours are allowed, since many frames pass without new
                           // data. Samples of 0, 0.4, 0.4, 0.8 count as rising, while 0.4, 0.3 do
                           // not.
                           for (std::size_t i = 1; i < progress.size(); ++i)
                               rising = rising && progress[i] >= progress[i - 1];
                           for (float p : progress)
                               between = between || (p > 0.0f && p < 1.0f);
                           Check("slow: progress never falls", rising);
                           Check("slow: progress seen between 0 and 1", between);
                           return true;
                       },
                       20});

    g_cases.push_back(
        {"time-outs end silent transfers with the client's text",
         [] {
             // The same silent file is requested twice, once with a limit on silence and once with
             // a limit on the whole transfer. The two limits are told apart by their error texts.
             a = Get(g_base + "stall.bin");
             a->SetStallTimeout(1.0);
             a->Send();
             b = Get(g_base + "stall.bin");
             b->SetTimeout(1.0);
             b->Send();
             // Frame set this just before calling start; setting it again makes the deadline count
             // from the moment both requests were sent.
             g_caseStart = emscripten_get_now() / 1000.0;
         },
         [] {
             if (!Done({a, b}))
                 return false;
             Equal("stall time-out: result", ToString(a->Result()), "ConnectionError");
             Check("stall time-out: text", a->Error().rfind("Operation too slow", 0) == 0, a->Error());
             Equal("whole time-out: result", ToString(b->Result()), "ConnectionError");
             Check("whole time-out: text", b->Error().rfind("Operation timed out after", 0) == 0, b->Error());
             return true;
         }});

    g_cases.push_back({"abort ends a transfer at the next frame",
                       [] {
                           a = Get(g_base + "slow.bin");
                           a->Send();
                           b = Get(g_base + "hello.txt");
                           // Covers an abort with no transfer to cancel: the request must still
                           // finish as Aborted instead of staying unfinished.
                           b->Abort(); // never sent
                       },
                       [] {
                           static int step = 0;
                           if (step == 0) {
                               // Waits for the first bytes so that the abort hits a running
                               // transfer. If the request has already ended, the case goes on as
                               // well, and the check below then fails at once instead of the case
                               // running into its deadline.
                               if (a->DownloadedBytes() == 0 && !a->IsDone())
                                   return false;
                               a->Abort();
                               // Abort only asks for the end. The request turns done in
                               // OnFrameBegin, which Frame calls before the next over(), so other
                               // code in this frame still sees it as running.
                               Check("abort: not done within the frame", !a->IsDone());
                               step = 1;
                               return false;
                           }
                           Check("abort: done at the next frame", a->IsDone());
                           Equal("abort: result", ToString(a->Result()), "Aborted");
                           Equal("abort: text", a->Error(), "Request aborted");
                           Equal("abort before send: result", ToString(b->Result()), "Aborted");
                           return true;
                       }});
}

// Bodies decoded into textures (on the thread pool: the page has threads).
void TextureSuite() {
    struct Decode {
        const char* name;
        const char* file;
        ImageDecodeOptions options;
        const char* result;
        // A width of 0 means that no texture is expected, and the size and colour checks are then
        // skipped.
        int width, height;
        const char* errorStart;
    };
    // The shrunk case limits only the width: 48 x 32 fitted to 24 wide gives 24 x 16, with the
    // proportions kept. The bound of 40 refuses the same picture instead of shrinking it, because
    // its longer side is 48.
    static const std::vector<Decode> decodes = {
        {"png", "picture.png", {}, "Success", 48, 32, ""},
        {"jpeg", "picture.jpg", {}, "Success", 48, 32, ""},
        {"png shrunk to fit", "picture.png", {.fitWithin = {24, 0}}, "Success", 24, 16, ""},
        {"png larger than allowed",
         "picture.png",
         {.maxSide = 40},
         "DataProcessingError",
         0,
         0,
         "The image from "},
        {"not a picture", "garbage.png", {}, "DataProcessingError", 0, 0, "Could not decode the image from "},
        {"missing", "missing.png", {}, "ProtocolError", 0, 0, "HTTP/1.1 404"},
    };
    static std::vector<HttpRequestPtr> requests;
    g_cases.push_back(
        {"bodies decode into textures, bounded and shrunk as asked",
         [] {
             requests.clear();
             for (const auto& d : decodes) {
                 // Uses the class's own Get instead of the helper above, since the body is to
                 // become a texture and not bytes in memory.
                 requests.push_back(HttpRequest::Get(g_base + d.file));
                 requests.back()->SetDecodeTexture(d.options);
                 requests.back()->Send();
             }
         },
         [] {
             for (const auto& r : requests)
                 if (!r->IsDone())
                     return false;
             for (std::size_t i = 0; i < decodes.size(); ++i) {
                 const auto& d = decodes[i];
                 const auto& r = requests[i];
                 const std::string name = std::string("texture, ") + d.name;
                 Equal(name + ": result", ToString(r->Result()), d.result);
                 Check(name + ": error text", r->Error().rfind(d.errorStart, 0) == 0, r->Error());
                 const auto& t = r->Texture();
                 if (d.width == 0) {
                     Check(name + ": no texture", !t);
                     continue;
                 }
                 Check(name + ": a texture", t != nullptr);
                 // The check above has already recorded the failure; this only keeps the missing
                 // texture from being read, and the remaining pictures are still checked.
                 if (!t)
                     continue;
                 Equal(name + ": size", std::to_string(t->Width()) + "x" + std::to_string(t->Height()),
                       std::to_string(d.width) + "x" + std::to_string(d.height));
                 // The picture's pixel (x, y) is (5x, 8y, 128): its middle, at the delivered scale.
                 const int x = t->Width() / 2, y = t->Height() / 2;
                 // Maps the sampled point back to the source picture. For the 24 x 16 texture the
                 // middle is (12, 8), which gives 12 * 48 / 24 = 24 and 8 * 32 / 16 = 16, so the
                 // expected colour is (120, 128, 128). The full-size picture is sampled at (24,
                 // 16) and expects the same.
                 const int sx = x * 48 / t->Width(), sy = y * 32 / t->Height();
                 // Four bytes per pixel, row after row: pixel (12, 8) of a 24 wide texture starts
                 // at byte (8 * 24 + 12) * 4 = 816.
                 const std::uint8_t* p = &t->Pixels()[(static_cast<std::size_t>(y) * t->Width() + x) * 4];
                 // The margin of 16 per colour leaves room for JPEG loss and for the blending of a
                 // shrink. Alpha has to be exactly 255.
                 const bool near = std::abs(p[0] - sx * 5) <= 16 && std::abs(p[1] - sy * 8) <= 16 &&
                                   std::abs(p[2] - 128) <= 16 && p[3] == 255;
                 Check(name + ": the picture's colours", near,
                       std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]));
             }
             return true;
         }});
    // The refusal names what the header declared, before any pixel.
    static HttpRequestPtr big;
    g_cases.push_back({"a picture over the bound is refused by its header",
                       [] {
                           big = HttpRequest::Get(g_base + "picture.png");
                           big->SetDecodeTexture({.maxSide = 40});
                           big->Send();
                       },
                       [] {
                           if (!big->IsDone())
                               return false;
                           // The message has to give both the size in the file and the allowed
                           // bound, so the search looks for the two together and not just for the
                           // kind of error.
                           Check(
                               "texture bound: the text names the sizes",
                               big->Error().find("declares 48 x 32 pixels, more than the 40 x 40 allowed") !=
                                   std::string::npos,
                               big->Error());
                           return true;
                       }});
}

// Bodies into files of the data folder (resumes, refusals).
void FileSuite() {
    static HttpRequestPtr a, b, c, d, e;
    // Each request gets its own file, since all five are in flight together and a shared target
    // would mix their results.
    static const std::string plain = std::string(WebDataFolder::kPath) + "/big-copy.bin";
    static const std::string uri = std::string("file://") + WebDataFolder::kPath + "/big-uri.bin";
    static const std::string resumed = std::string(WebDataFolder::kPath) + "/resumed.bin";
    static const std::string refused = std::string(WebDataFolder::kPath) + "/refused.bin";
    static const std::string errored = std::string(WebDataFolder::kPath) + "/errored.bin";
    g_cases.push_back({"bodies go into files, resumes append only what continues them",
                       [] {
                           a = HttpRequest::Get(g_base + "big.bin");
                           a->SetDownloadFile(plain);
                           a->Send();
                           b = HttpRequest::Get(g_base + "big.bin");
                           b->SetDownloadFile(uri);
                           b->Send();
                           // Puts the first 1000 bytes of the expected content in place, as an
                           // interrupted download would have left them. The range from 1000 brings
                           // the other 299000, and the file then has to equal the full pattern.
                           Files::WriteAllText(resumed, Pattern(1000));
                           c = HttpRequest::Get(g_base + "big.bin");
                           c->SetRequestHeader("Range", "bytes=1000-");
                           c->SetDownloadFile(resumed, 1000);
                           c->Send();
                           Files::WriteAllText(refused, Pattern(1000));
                           d = HttpRequest::Get(g_base + "big.bin");
                           // Deliberately out of step: the file ends at 1000 but the range starts
                           // at 500. Appending that answer would repeat 500 bytes, so the download
                           // has to be refused and the file left as it was.
                           d->SetRequestHeader("Range", "bytes=500-");
                           d->SetDownloadFile(refused, 1000);
                           d->Send();
                           Files::WriteAllText(errored, Pattern(1000));
                           // The answer here is an error page. Its body must not be appended, or a
                           // later resume would continue a damaged file.
                           e = HttpRequest::Get(g_base + "missing.bin");
                           e->SetRequestHeader("Range", "bytes=1000-");
                           e->SetDownloadFile(errored, 1000);
                           e->Send();
                       },
                       [] {
                           if (!Done({a, b, c, d, e}))
                               return false;
                           const std::string whole = Pattern(300000);
                           Check("file: plain path holds the body", ReadFile(plain) == whole);
                           Check("file: file:// path holds the body",
                                 ReadFile(Files::ToLocalPath(uri)) == whole);
                           Equal("resume: 206 appended", ToString(c->Result()), "Success");
                           Check("resume: the file is whole", ReadFile(resumed) == whole);
                           Equal("resume elsewhere: refused", ToString(d->Result()), "DataProcessingError");
                           Check("resume elsewhere: the file is kept", ReadFile(refused) == Pattern(1000));
                           Equal("resume answered 404: result", ToString(e->Result()), "ProtocolError");
                           Check("resume answered 404: the file is kept", ReadFile(errored) == Pattern(1000));
                           return true;
                       }});
}

// ---- the stored data folder, across reloads ----

const std::string kStored = std::string(WebDataFolder::kPath) + "/booksData.json";

// 200003 bytes in all. The run of one character shows a mixture of two versions, and the closing
// "end" together with the length shows a file that was cut off.
std::string Version(char v) {
    return std::string(200000, v) + "end";
}

// Each step is a page load of its own, and the steps rely on each other in the order write,
// replace, check. An unknown step adds no case, so the suite would end at once with nothing passed
// or failed.
void StoreSuite(const std::string& step) {
    if (step == "write") {
        g_cases.push_back(
            {"a written file is stored",
             [] {
                 Check("store: the folder is persistent", WebDataFolder::IsPersistent());
                 const auto written = Files::WriteAllText(kStored, Version('1'));
                 Check("store: write", written.ok, written.error);
             },
             [] {
                 // Over once the store has committed (the page then says so).
                 return emscripten_run_script_int(
                            "Module.bcDataFolder.syncs > 0 && !Module.bcDataFolder.syncing ? 1 : 0") != 0;
             }});
    } else if (step == "replace") {
        // The file is replaced and the page goes away in the same moment:
        // after the reload it must be the old content or the new, whole.
        g_cases.push_back({"a replacement cut by a reload",
                           [] {
                               // Proves that the first version survived the reload before it is
                               // replaced; without it, the check after the next reload would say
                               // little.
                               Equal("replace: the stored file came back", ReadFile(kStored).substr(0, 5),
                                     "11111");
                               Files::WriteAllText(kStored, Version('2'));
                               // Starts storing the new version without waiting for it, so that
                               // the reload below can fall in the middle of the commit.
                               WebDataFolder::Flush();
                               // Changes only the step in the address, so the suite and the other
                               // parameters carry over. The case's over() stays false: this page
                               // must not print DONE before it is left, and if the reload never
                               // happens the case fails after 30 seconds.
                               emscripten_run_script(
                                   "location.replace(location.href.replace('step=replace', 'step=check'))");
                           },
                           [] { return false; }, 30});
    } else if (step == "check") {
        g_cases.push_back({"after the reload the file is whole",
                           [] {
                               const std::string now = ReadFile(kStored);
                               // Either version is accepted, since the reload may come before or
                               // after the commit. Anything else, such as a shorter file or a
                               // mixture, fails and reports its size.
                               Check("reload: old or new content, whole",
                                     now == Version('1') || now == Version('2'),
                                     "size " + std::to_string(now.size()));
                               bool temporaries = false;
                               // A name containing ".tmp-" would be a leftover of a replacement
                               // that was interrupted.
                               for (const auto& f : Files::ListFiles(WebDataFolder::kPath))
                                   temporaries = temporaries || f.find(".tmp-") != std::string::npos;
                               Check("reload: no temporary file is left", !temporaries);
                           },
                           [] { return true; }});
    }
}

// The origin's quota is small (the runner set it): writes past it fail as a
// full disk does, and the free space says so beforehand.
void QuotaSuite() {
    static HttpRequestPtr a;
    static const std::string target = std::string(WebDataFolder::kPath) + "/too-big.bin";
    static const std::string download = std::string(WebDataFolder::kPath) + "/download.bin";
    g_cases.push_back(
        {"a storage quota that runs out is a full disk",
         [] {
             const auto free = Files::FreeSpace(WebDataFolder::kPath);
             Check("quota: free space is known", free.has_value());
             // The limit is 3 MiB, 3145728 bytes. The write that follows has 4 MiB, 4194304 bytes,
             // so it cannot fit in the space reported. The optional is tested first, so an unknown
             // amount fails the check without being read.
             Check("quota: free space is under the quota", free && *free < 3u * 1024 * 1024,
                   free ? std::to_string(*free) : "none");
             // A small file goes in first, so that the failed big write can be shown to leave the
             // earlier content untouched.
             Files::WriteAllText(target, "old");
             const auto written = Files::WriteAllText(target, std::string(4 * 1024 * 1024, 'x'));
             Check("quota: the big write fails", !written.ok);
             // The expected text comes from strerror, so the check follows the wording of the C
             // library instead of a fixed phrase.
             Check("quota: it says the disk is full",
                   written.error.find(std::strerror(ENOSPC)) != std::string::npos, written.error);
             Equal("quota: the old file is kept", ReadFile(target), "old");
             a = HttpRequest::Get(g_base + "huge.bin");
             a->SetDownloadFile(download);
             a->Send();
         },
         [] {
             if (!a->IsDone())
                 return false;
             Equal("quota: download result", ToString(a->Result()), "DataProcessingError");
             // The download has to report the same cause as the direct write, as an error number
             // this time, so that callers can tell a full disk from other file errors.
             Equal("quota: download errno", Str(a->FileErrorCode()), Str(ENOSPC));
             return true;
         }});
}

// ---- reachability and language ----

void NetworkSuite(const std::string& expect, bool waitForChange) {
    // The case functions run after this call has returned, so the expected value is copied to a
    // static instead of being captured by reference.
    static std::string want;
    static HttpRequestPtr a;
    want = expect;
    // Without a change to wait for, one reading is enough, and it is taken in the frame after the
    // case starts.
    if (!waitForChange) {
        g_cases.push_back({"reachability follows the browser", [] {},
                           [] {
                               Equal("network: reachability", ToString(NetworkMonitor::Reachability()), want);
                               return true;
                           }});
        return;
    }
    // The runner takes the page offline once it sees WAITING; the page's
    // event makes the next reading change, and a request then fails.
    g_cases.push_back({"reachability follows the browser's events",
                       [] {
                           Equal("network: online first", ToString(NetworkMonitor::Reachability()),
                                 "ReachableViaLocalAreaNetwork");
                           // Printed only after the online reading above, so the runner cannot
                           // take the page offline too early.
                           std::printf("WAITING for the change\n");
                       },
                       [] {
                           // The empty pointer marks the first phase, in which each frame polls
                           // the reachability. Once the expected value shows, the request is made,
                           // and later frames wait for it. If the change never comes, the deadline
                           // ends the case.
                           if (!a) {
                               if (ToString(NetworkMonitor::Reachability()) != want)
                                   return false;
                               Check("network: the change is seen", true);
                               a = Get(g_base + "hello.txt");
                               a->Send();
                               return false;
                           }
                           if (!a->IsDone())
                               return false;
                           Equal("network: offline request fails", ToString(a->Result()), "ConnectionError");
                           return true;
                       }});
}

void LanguageSuite(const std::string& expect) {
    static std::string want;
    want = expect;
    g_cases.push_back({"the system language is the browser's first", [] {},
                       [] {
                           Equal("language", SystemInfo::LanguageName(SystemInfo::SystemLanguage()), want);
                           return true;
                       }});
}

// Runs one step of the suite per browser frame: compare the watched requests with the last frame,
// let the HTTP service publish its results, then start the current case or ask whether it is over.
// The comparison has to come before OnFrameBegin, because that call is where requests may turn
// done.
void Frame() {
    if (g_finished)
        return;
    // What a frame sees must not change between frames: a request the
    // browser has finished stays not-done until the next frame starts.
    static std::vector<bool> doneAtFrameEnd;
    // Both sizes are tested because nothing has been recorded yet on the first frame. Later the
    // two lists match, since the record is rebuilt after any case has replaced g_watched.
    for (std::size_t i = 0; i < g_watched.size() && i < doneAtFrameEnd.size(); ++i)
        if (g_watched[i]->IsDone() != doneAtFrameEnd[i])
            Check("state changes only at a frame start", false,
                  g_watched[i]->Url() + " changed between frames");
    HttpService::Instance().OnFrameBegin();
    // The destructor takes the record on each way out of the function below this point, after the
    // case has run. Requests that a start has just put under watch are therefore included.
    struct Record {
        ~Record() {
            doneAtFrameEnd.clear();
            for (const auto& r : g_watched)
                doneAtFrameEnd.push_back(r->IsDone());
        }
    } record;
    const double now = emscripten_get_now() / 1000.0;
    // Also reached on the first frame when the suite added no case. The browser goes on calling
    // Frame afterwards, and g_finished makes those calls return at once, so DONE is printed a
    // single time.
    if (g_current >= g_cases.size()) {
        g_finished = true;
        std::printf("DONE passed=%d failed=%d\n", g_passed, g_failed);
        std::fflush(stdout);
        return;
    }
    // The reference holds only because no case is added while the loop runs; a push_back from
    // inside a case could move the list.
    Case& c = g_cases[g_current];
    if (!g_started) {
        g_started = true;
        g_caseStart = now;
        c.start();
        // over() is first asked in the next frame, after OnFrameBegin has had a chance to deliver
        // results for what start has sent.
        return;
    }
    // Asked before the deadline is looked at, so a case that finishes in the very frame its time
    // runs out still counts by its own checks.
    if (c.over()) {
        ++g_current;
        g_started = false;
    } else if (now - g_caseStart > c.deadlineSeconds) {
        // The suite goes on with the next case after a time-out. Requests of the failed case are
        // not aborted here and may still be running.
        Check(c.name, false, "not over after " + std::to_string(c.deadlineSeconds) + " s");
        ++g_current;
        g_started = false;
    }
}

} // namespace

int main() {
    g_base = Query("base");
    // An unknown name only records a failed check and adds no case, so the first frame prints DONE
    // with one failure and the runner is not left waiting.
    const std::string suite = Query("suite");
    if (suite == "http")
        HttpSuite();
    else if (suite == "texture")
        TextureSuite();
    else if (suite == "files")
        FileSuite();
    else if (suite == "store")
        StoreSuite(Query("step"));
    else if (suite == "quota")
        QuotaSuite();
    else if (suite == "network")
        NetworkSuite(Query("expect"), Query("wait") == "1");
    else if (suite == "language")
        LanguageSuite(Query("expect"));
    else
        Check("suite", false, "unknown suite '" + suite + "'");
    // A rate of 0 ties Frame to the browser's animation frames. The last 0 makes the call return,
    // so main ends while the page keeps running; only globals and statics are still there when the
    // cases run.
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}

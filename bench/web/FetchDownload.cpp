// Benchmark page: a 6 MB body through the engine's HTTP client on Fetch
// (into memory, and into a file of the stored data folder) against the
// browser's own fetch() + arrayBuffer() of the same file in the same page.
// Each way runs kRounds times in turn; the page prints one line per way,
// "BENCH name median_ms", and "DONE". run-fetch-bench.mjs reports ratios.

#include "engine/io/Files.h"
#include "engine/io/web/WebDataFolder.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpService.h"

#include <algorithm>
#include <cstdio>
#include <emscripten/emscripten.h>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int kRounds = 7;
std::string g_url;
std::vector<double> g_times[3]; // memory, file, raw fetch
int g_round = 0;
int g_way = 0;
double g_started = 0;
HttpRequestPtr g_request;
bool g_rawRunning = false;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

EM_JS(void, StartRawFetch, (const char* url), {
    var started = performance.now();
    Module.bcRawDone = 0;
    fetch(UTF8ToString(url), {cache : 'no-store'})
        .then(function(r) { return r.arrayBuffer(); })
        .then(function(b) { Module.bcRawDone = b.byteLength ? performance.now() - started : -1; });
});

EM_JS(double, RawFetchTime, (), { return Module.bcRawDone || 0; });

void Frame() {
    HttpService::Instance().OnFrameBegin();
    if (g_round >= kRounds) {
        std::printf("BENCH engine-to-memory %.2f\n", Median(g_times[0]));
        std::printf("BENCH engine-to-file %.2f\n", Median(g_times[1]));
        std::printf("BENCH raw-fetch %.2f\n", Median(g_times[2]));
        std::printf("DONE\n");
        emscripten_cancel_main_loop();
        return;
    }
    const double now = emscripten_get_now();
    if (g_way < 2) {
        if (!g_request) {
            g_request = HttpRequest::Get(g_url);
            if (g_way == 0)
                g_request->SetBodyInMemory();
            else
                g_request->SetDownloadFile(std::string(WebDataFolder::kPath) + "/bench.bin");
            g_started = now;
            g_request->Send();
            return;
        }
        if (!g_request->IsDone())
            return;
        if (!g_request->Succeeded())
            std::printf("FAIL %s\n", g_request->Error().c_str());
        g_times[g_way].push_back(now - g_started);
        g_request.reset();
        ++g_way;
        return;
    }
    if (!g_rawRunning) {
        g_rawRunning = true;
        StartRawFetch(g_url.c_str());
        return;
    }
    const double raw = RawFetchTime();
    if (raw == 0)
        return;
    g_times[2].push_back(raw);
    g_rawRunning = false;
    g_way = 0;
    ++g_round;
}

} // namespace

int main() {
    if (!WebDataFolder::IsPersistent())
        std::printf("FAIL the data folder is not stored\n");
    g_url = emscripten_run_script_string("new URLSearchParams(location.search).get('url') || ''");
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}

// content-server: serves a content folder over HTTP on this machine, as the app expects
// its content server: catalogue, icons and videos under "/public/files/".

#include "ContentServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <string_view>

namespace {

#ifndef CONTENT_SERVER_DEFAULT_ROOT
#define CONTENT_SERVER_DEFAULT_ROOT "."
#endif

void PrintHelp(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: content-server [--host HOST] [--port PORT] [--root DIR] [--site DIR] [--throttle BYTES]\n"
        "\n"
        "Serves the files of DIR at http://HOST:PORT/public/files/ until interrupted.\n"
        "\n"
        "  --host HOST  address to listen on (default 127.0.0.1)\n"
        "  --port PORT  port to listen on, 0 for any free port (default 4000)\n"
        "  --root DIR   folder to serve (default %s)\n"
        "  --site DIR   the web app's folder, served at the site's root\n"
        "  --throttle BYTES  send each body at most BYTES per second, as a slow link would\n"
        "  --help       show this text\n",
        CONTENT_SERVER_DEFAULT_ROOT);
}

bool ParsePort(std::string_view text, int& port) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > 65535) {
        return false;
    }
    port = value;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    contentserver::ServerOptions options;
    options.root = CONTENT_SERVER_DEFAULT_ROOT;
    unsigned long long throttle = 0;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp(stdout);
            return 0;
        }
        const bool takesValue =
            arg == "--host" || arg == "--port" || arg == "--root" || arg == "--site" || arg == "--throttle";
        if (!takesValue) {
            std::fprintf(stderr, "content-server: unknown argument '%s'\n", argv[i]);
            PrintHelp(stderr);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "content-server: %s needs a value\n", argv[i]);
            return 2;
        }
        const char* value = argv[++i];
        if (arg == "--host") {
            options.host = value;
        } else if (arg == "--root") {
            options.root = value;
        } else if (arg == "--site") {
            options.site = value;
        } else if (arg == "--throttle") {
            char* end = nullptr;
            const unsigned long long rate = std::strtoull(value, &end, 10);
            if (end == value || *end != '\0' || rate == 0) {
                std::fprintf(stderr,
                             "content-server: --throttle needs a number of bytes per second, not '%s'\n",
                             value);
                return 2;
            }
            throttle = rate;
        } else if (!ParsePort(value, options.port)) {
            std::fprintf(stderr, "content-server: --port needs a number from 0 to 65535, not '%s'\n", value);
            return 2;
        }
    }

    // Block the stop signals in every thread (the server's threads inherit the mask), and
    // take them here with sigwait, so that stopping runs as ordinary code.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    contentserver::ContentServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "content-server: %s\n", server.LastError().c_str());
        return 1;
    }
    if (throttle > 0) {
        server.SetFaultForAllPaths({.bytesPerSecond = throttle});
    }
    std::printf("%s\n", server.BaseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    std::fprintf(stderr, "content-server: %s received, stopping\n",
                 received == SIGINT ? "SIGINT" : "SIGTERM");
    server.Stop();
    return 0;
}

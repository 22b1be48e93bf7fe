// web-server: serves the web app at the site's root and the sample content
// under /public/files/ from the embedded content server, until interrupted
// (what `./run --web` starts).

#include "launcher/EmbeddedContent.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <string_view>

namespace {

// The caller picks the stream: requested help goes to stdout with exit code 0, while help after a
// usage error goes to stderr with exit code 2.
void PrintHelp(std::FILE* out) {
    std::fprintf(out, "Usage: web-server --site DIR --root DIR [--host HOST] [--port PORT]\n"
                      "\n"
                      "Serves the web app of DIR (--site) at http://HOST:PORT/ and the content of\n"
                      "--root at /public/files/, until interrupted.\n"
                      "\n"
                      "  --host HOST  address to listen on (default 127.0.0.1)\n"
                      "  --port PORT  preferred port (default 4000; a free one when it is taken)\n"
                      "  --help       show this text\n");
}

} // namespace

int main(int argc, char** argv) {
    launcher::EmbeddedContentOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp(stdout);
            return 0;
        }
        // Unknown names are refused before a value is looked for, so the last branch of the chain
        // below can only be --port.
        if (arg != "--host" && arg != "--port" && arg != "--site" && arg != "--root") {
            std::fprintf(stderr, "web-server: unknown argument '%s'\n", argv[i]);
            PrintHelp(stderr);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "web-server: %s needs a value\n", argv[i]);
            return 2;
        }
        // The value is taken as it stands, even if it starts with dashes: "--site --root" sets the
        // site to "--root". A repeated option keeps its last value.
        const std::string value = argv[++i];
        if (arg == "--host") {
            options.host = value;
        } else if (arg == "--site") {
            options.site = value;
        } else if (arg == "--root") {
            options.root = value;
        } else {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            // An empty value needs its own test because strtol leaves `end` on the terminator
            // there too. "80a" stops at the 'a', and an overflowing number is clamped to a long
            // outside the range, so the cast below cannot narrow.
            if (value.empty() || *end != '\0' || port < 1 || port > 65535) {
                std::fprintf(stderr, "web-server: --port needs a number from 1 to 65535, not '%s'\n",
                             value.c_str());
                return 2;
            }
            options.preferredPort = static_cast<int>(port);
        }
    }
    if (options.site.empty() || options.root.empty()) {
        std::fprintf(stderr, "web-server: --site and --root are needed\n");
        PrintHelp(stderr);
        return 2;
    }

    // The stop signals are taken here with sigwait; the server's threads inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This must come before the server starts: a thread with these signals unblocked could receive
    // one, and its default action would end the process without returning from main.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    launcher::EmbeddedContent server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "web-server: %s\n", server.Error().c_str());
        return 1;
    }
    if (!server.Notice().empty())
        std::fprintf(stderr, "web-server: %s\n", server.Notice().c_str());
    const std::string authority =
        options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
    std::printf("Open http://%s:%d/ in a browser\n", authority.c_str(), server.Port());
    // Piped stdout is usually fully buffered, so without the flush the address could stay unseen
    // while main waits below.
    std::fflush(stdout);

    int received = 0;
    // Either signal ends the wait, and returning then destroys `server`.
    sigwait(&stopSignals, &received);
    return 0;
}

// The desktop launcher: parses the flags, prepares the data folder, starts
// the embedded content server when no content server is given, opens the
// window and runs the frame loop.

#include "app/FPSDisplay.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/DataFolder.h"
#include "engine/io/TextAssets.h"
#include "engine/net/NetworkMonitor.h"
#include "engine/render/sdl/SdlBackend.h"
#include "engine/sys/Permissions.h"
#include "engine/sys/SystemInfo.h"
#include "launcher/DataFolderLock.h"
#include "launcher/EmbeddedContent.h"
#include "launcher/InstallPaths.h"
#include "qr/QDispatcher.h"
#include "qr/VideoAddress.h"
#include "scenes/AppSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* kUsage = R"(Usage: bookcompanion [options]

  --content URL      base URL of the content server (icons and videos), ending
                     in /public/files/; without it the embedded content server
                     starts on 127.0.0.1:4000 (or a free port when 4000 is
                     taken) with the sample content
  --catalogue URL    the catalogue file (default: the content URL + booksData.json)
  --probe URL        a public site the connectivity probe asks after the
                     system's own network check and before the content
                     server (default: none; the system's check alone)
  --data DIR         the data folder (default $XDG_DATA_HOME/bookcompanion); one
                     running copy per folder: a second start on it says so
                     and ends
  --camera SOURCE    /dev/videoN, an image or video file, pages (the printed
                     page of the open book, aimed at one of its codes with the
                     number keys), or none (default: the first camera, else pages)
  --pages DIR        the printed pages the stand-in camera shows, as
                     "bookcompanion-publish sheets ... --png DIR" writes them
                     (default: the sample content's); implies --camera pages
  --deny-camera      answer the camera permission request with "denied"
  --language LANG    system language: ru, uz, en, jp, or a locale such as de_DE
  --input TYPE       mouse or touch (default mouse)
  --network KIND     reachability: auto, local, carrier or none (default auto)
  --window WxH       window size in pixels (default 540x960)
  --renderer KIND    how the window is drawn: accelerated (the graphics card,
                     through OpenGL), software (SDL's own renderer), or auto:
                     the graphics card, unless its OpenGL would draw in
                     software too (default auto)
  --fps              show the frame-rate overlay
  --screen NAME      start on another screen (e.g. QRTestScene)
  --site URL         an address of the web app (e.g. https://books.example.org/):
                     printed codes that are addresses of its site count as the
                     video they name; may be given more than once (default:
                     the content server's site, where ./run --web serves it)
  --open ADDRESS     start as the web app opened on ADDRESS does: an address
                     of the app's site naming a video (...?v=NAME) opens its
                     book and plays it
  --help             this text
)";

// The flags as given, before defaults are worked out. An empty optional means the flag was absent,
// which main needs to know: no `content` starts the embedded server, and no `camera` lets `pages`
// or the first device decide.
struct Options {
    std::optional<std::string> content, catalogue, probe, data, camera, pages, language, screen, open;
    std::vector<std::string> sites;
    bool denyCamera = false;
    std::string input = "mouse";
    std::string network = "auto";
    std::string renderer = "auto";
    int width = 540, height = 960;
    bool fps = false;
};

// Fills `o` from left to right, so a repeated flag keeps its last value, except --site, which
// collects them. On false the reason has already been printed and `o` may be partly filled, so the
// caller must not go on with it.
bool Parse(int argc, char** argv, Options& o) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the flag and moves `i` past it, so the loop does not read the
        // value as a flag. `a` stays bound to the flag itself, which is why the message can name
        // it.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "bookcompanion: %s needs a value\n", a.c_str());
                return false;
            }
            out = args[++i];
            return true;
        };
        // Goes through a local string so that `out` stays empty when the value is missing.
        auto optional = [&](std::optional<std::string>& out) {
            std::string v;
            if (!value(v))
                return false;
            out = v;
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            // Ends the process here, before main has started a thread or touched the data folder.
            std::exit(0);
        } else if (a == "--content") {
            if (!optional(o.content))
                return false;
        } else if (a == "--catalogue") {
            if (!optional(o.catalogue))
                return false;
        } else if (a == "--probe") {
            if (!optional(o.probe))
                return false;
        } else if (a == "--data") {
            if (!optional(o.data))
                return false;
        } else if (a == "--camera") {
            if (!optional(o.camera))
                return false;
        } else if (a == "--pages") {
            if (!optional(o.pages))
                return false;
            // Checked while parsing, so a mistyped folder ends the start before any window opens.
            if (!std::filesystem::is_directory(*o.pages)) {
                std::fprintf(stderr, "bookcompanion: --pages %s is not a folder\n", o.pages->c_str());
                return false;
            }
        } else if (a == "--language") {
            if (!optional(o.language))
                return false;
        } else if (a == "--screen") {
            if (!optional(o.screen))
                return false;
        } else if (a == "--site") {
            std::string v;
            if (!value(v))
                return false;
            // An empty origin marks an address that cannot be matched against printed codes, so it
            // is refused here.
            if (VideoAddress::Origin(v).empty()) {
                std::fprintf(stderr, "bookcompanion: --site takes an http or https address, e.g. "
                                     "https://books.example.org/\n");
                return false;
            }
            o.sites.push_back(v);
        } else if (a == "--open") {
            if (!optional(o.open))
                return false;
        } else if (a == "--deny-camera") {
            o.denyCamera = true;
        } else if (a == "--fps") {
            o.fps = true;
        } else if (a == "--input") {
            // value() runs first and writes over the default, and the comparison then tests what
            // was given. When the value is missing, its own message is printed and this one
            // follows.
            if (!value(o.input) || (o.input != "mouse" && o.input != "touch")) {
                std::fprintf(stderr, "bookcompanion: --input takes mouse or touch\n");
                return false;
            }
        } else if (a == "--network") {
            if (!value(o.network) || (o.network != "auto" && o.network != "local" && o.network != "carrier" &&
                                      o.network != "none")) {
                std::fprintf(stderr, "bookcompanion: --network takes auto, local, carrier or none\n");
                return false;
            }
        } else if (a == "--renderer") {
            if (!value(o.renderer) ||
                (o.renderer != "auto" && o.renderer != "accelerated" && o.renderer != "software")) {
                std::fprintf(stderr, "bookcompanion: --renderer takes auto, accelerated or software\n");
                return false;
            }
        } else if (a == "--window") {
            std::string v;
            // Both numbers must be read and each be at least 100: "540x960" gives 2 and passes,
            // "540" gives 1 and is refused, and "90x960" fails on the width.
            if (!value(v) || std::sscanf(v.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 100 ||
                o.height < 100) {
                std::fprintf(stderr, "bookcompanion: --window takes WIDTHxHEIGHT, e.g. 540x960\n");
                return false;
            }
        } else {
            std::fprintf(stderr, "bookcompanion: unknown option %s (see --help)\n", a.c_str());
            return false;
        }
    }
    return true;
}

// Matches the short codes first and leaves the rest, such as "de_DE", to the locale reader. "jp"
// is accepted beside the standard code "ja".
std::optional<engine::eSystemLanguage> LanguageFlag(const std::string& v) {
    if (v == "ru")
        return engine::eSystemLanguage::Russian;
    if (v == "en")
        return engine::eSystemLanguage::English;
    if (v == "jp" || v == "ja")
        return engine::eSystemLanguage::Japanese;
    return engine::SystemInfo::LanguageFromLocale(v); // "uz" and other codes
}

// The first camera; without one, the stand-in camera: the printed page of
// the book that is open.
std::string DefaultCamera() {
    for (int i = 0; i < 10; ++i) {
        const std::string dev = "/dev/video" + std::to_string(i);
        if (std::filesystem::exists(dev))
            return dev;
    }
    return scenes::AppSettings::kStandInCamera;
}

} // namespace

// Prepares everything the screens depend on, then loads them and runs the frame loop. The slow
// parts, font setup and the embedded server, run on other threads while the window opens. The exit
// code is 2 for bad flags, 1 when the data folder, the window or the embedded server fails, and 0
// otherwise, including when another copy holds the data folder.
int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o))
        return 2;
    // Fontconfig reads its configuration and font caches the first time it
    // is asked (about 7 ms), which the window's fonts do only once the window
    // is up: let it read them meanwhile. Should the window ask first, both
    // read and the first configuration made is kept.
    std::thread fontsReady([] { FcInit(); });
    // Joins on every return from main. A std::thread destroyed while still joinable ends the
    // program through std::terminate, and several early returns follow.
    struct Join {
        std::thread& thread;
        ~Join() { thread.join(); }
    } joinFontsReady{fontsReady};

    const std::filesystem::path data =
        o.data ? std::filesystem::path(*o.data) : engine::DataFolder::DefaultDesktopPath();
    // With an error_code the call reports failure instead of throwing. A folder that already
    // exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    if (ec) {
        std::fprintf(stderr, "bookcompanion: cannot create the data folder %s: %s\n", data.c_str(),
                     ec.message().c_str());
        return 1;
    }
    // One running copy per data folder: a second would rewrite the first's files.
    launcher::DataFolderLock lock;
    // Taken before anything reads or writes in the folder. `lock` is declared ahead of the server,
    // the window and the runtime, so it is destroyed after them and the folder stays claimed until
    // they are gone.
    switch (lock.Take(data)) {
    case launcher::DataFolderLock::eResult::Held:
        break;
    case launcher::DataFolderLock::eResult::Taken:
        std::fprintf(stderr,
                     "bookcompanion: already running with the data folder %s (another folder: --data DIR)\n",
                     data.c_str());
        // Counts as success: the program is already running, so a second start has nothing left to
        // do.
        return 0;
    case launcher::DataFolderLock::eResult::Failed:
        std::fprintf(stderr, "bookcompanion: %s; going on without the check for another copy\n",
                     lock.Error().c_str());
        break;
    }
    // Must come before the screens load: the remembered language is looked up in this folder, and
    // without a path it reads as nothing remembered. The assets root set next is where the UI text
    // tables are loaded from.
    engine::DataFolder::SetPath(data);
    engine::TextAssets::SetRoot(launcher::AssetsFolder());
    engine::Log::Info("assets: " + launcher::AssetsFolder().string() +
                      ", sample content: " + launcher::SampleContentFolder().string());
    // Replaces only what the system reports. A language remembered in the data folder still goes
    // first when LocalizationManager picks its default.
    if (o.language)
        engine::SystemInfo::SetLanguageOverride(LanguageFlag(*o.language));
    if (o.denyCamera)
        engine::Permissions::SetDenied(engine::kCameraPermission, true);
    // A fixed reading takes the place of the monitor, which is started only for "auto". Parse has
    // already refused any other word, so the last branch means "auto" alone.
    if (o.network == "local")
        engine::NetworkMonitor::SetOverride(engine::eNetworkReachability::ReachableViaLocalAreaNetwork);
    else if (o.network == "carrier")
        engine::NetworkMonitor::SetOverride(engine::eNetworkReachability::ReachableViaCarrierDataNetwork);
    else if (o.network == "none")
        engine::NetworkMonitor::SetOverride(engine::eNetworkReachability::NotReachable);
    else
        engine::NetworkMonitor::Start(); // its first reading takes a moment (an override needs none)

    scenes::AppSettings settings;
    std::unique_ptr<launcher::EmbeddedContent> embedded;
    std::future<bool> embeddedStarted; // ends before `embedded` goes
    if (o.content) {
        settings.urlVideoWebPath = *o.content;
        // File names are appended straight to this URL, so it must end in a slash: "/public/files"
        // becomes "/public/files/", and the default catalogue "/public/files/booksData.json".
        if (!settings.urlVideoWebPath.empty() && settings.urlVideoWebPath.back() != '/')
            settings.urlVideoWebPath += '/';
        settings.downloadURL = o.catalogue.value_or(settings.urlVideoWebPath + "booksData.json");
        // The internet check asks the system; a public site only when one is named.
        settings.publicProbeURL = o.probe.value_or("");
    } else {
        // The embedded content server starts on a thread of its own while the
        // window opens: loading its module (the HTTP server and OpenSSL),
        // taking a port and writing the catalogue for it.
        launcher::EmbeddedContentOptions eo;
        eo.root = launcher::SampleContentFolder() / "files";
        embedded = std::make_unique<launcher::EmbeddedContent>(eo);
        // The async policy forces a thread of its own; the default policy could put the work off
        // until get(). The lambda holds a plain pointer, which stays valid because the future is
        // declared after `embedded` and so is destroyed first, and its destructor waits for Start
        // to end.
        embeddedStarted =
            std::async(std::launch::async, [server = embedded.get()] { return server->Start(); });
    }
    // Pages of one's own imply the stand-in camera that shows them.
    settings.cameraSource =
        o.camera.value_or(o.pages ? std::string(scenes::AppSettings::kStandInCamera) : DefaultCamera());
    // Set even when a real camera is used; without --pages it is the sample content's folder.
    settings.samplePagesFolder = o.pages.value_or((launcher::SampleContentFolder() / "pages").string());
    settings.inputType = o.input == "touch" ? eInputType::Touch : eInputType::Mouse;
    settings.showFps = o.fps;
    settings.startAddress = o.open.value_or("");
    // The flag's text goes in as typed, "jp" for instance, not the value LanguageFlag made of it.
    // LANG is asked only without the flag, and the list stays empty when neither is given.
    if (o.language)
        settings.preferredLanguages.push_back(*o.language);
    else if (const char* lang = std::getenv("LANG"))
        settings.preferredLanguages.push_back(lang);

    engine::SdlBackendOptions bo;
    bo.width = o.width;
    bo.height = o.height;
    bo.title = "Book Companion";
    // Parse lets only three words through, so the last branch stands for "auto".
    bo.renderer = o.renderer == "software"      ? engine::eRendererKind::Software
                  : o.renderer == "accelerated" ? engine::eRendererKind::Accelerated
                                                : engine::eRendererKind::Auto;
    // Opens the window on the main thread while the server may still be starting. If this fails,
    // the return below still waits for that start to finish, through the future's destructor.
    auto backend = engine::SdlBackend::Create(bo);
    if (!backend) {
        std::fprintf(stderr, "bookcompanion: cannot open the window (see the log above)\n");
        return 1;
    }
    if (embedded) {
        // get() blocks until Start has finished, so Error, Notice and BaseUrl are read only after
        // the other thread is done with them. It may be called only once on a future.
        if (!embeddedStarted.get()) {
            std::fprintf(stderr, "bookcompanion: the embedded content server cannot start: %s\n",
                         embedded->Error().c_str());
            return 1;
        }
        // A notice does not stop the start: it is printed and the program goes on.
        if (!embedded->Notice().empty())
            std::fprintf(stderr, "bookcompanion: %s\n", embedded->Notice().c_str());
        // Known only now, since the port may differ from 4000. The catalogue address is built from
        // it unless --catalogue names another.
        settings.urlVideoWebPath = embedded->BaseUrl();
        settings.downloadURL = o.catalogue.value_or(settings.urlVideoWebPath + "booksData.json");
        // Without internet the whole app still works: the server is on this machine.
        settings.publicProbeURL = o.probe.value_or("");
    }
    // Codes that are addresses count on the content server's site (the web
    // app is served beside its content) and on the sites given.
    settings.siteOrigins = o.sites;
    // Has to follow the block above, which sets the URL for the embedded server. An address
    // without an origin adds nothing to the list.
    if (std::string origin = VideoAddress::Origin(settings.urlVideoWebPath); !origin.empty())
        settings.siteOrigins.push_back(origin);
    // Works on the backend by reference, and is declared after it so that it is destroyed first.
    engine::Runtime runtime(*backend);
    runtime.SetClockMode(engine::eClockMode::WallClock);
    QDispatcher::Initialize();
    // The overlay gets a root node of its own, kept across loads because the LoadScreen calls
    // below would otherwise take it away with the screen.
    if (settings.showFps) {
        engine::Node& diagnostics = runtime.CreateRoot("Diagnostics");
        diagnostics.AddComponent<FPSDisplay>();
        diagnostics.AddComponent<ImageFitter>();
        diagnostics.KeepAcrossLoads();
    }
    // Comes after the last change to `settings`, so the screens are registered with the final
    // content URL, catalogue and site list.
    scenes::RegisterScreens(settings);
    runtime.LoadScreen(0);
    // Screen 0 is loaded in any case, and a screen named by --screen is loaded after it in the
    // same runtime.
    if (o.screen)
        runtime.LoadScreen(*o.screen);
    // Holds the main thread until the frame loop ends. The locals then go in reverse order:
    // runtime, window, server, folder lock, and last the join of the font thread.
    runtime.Run();
    return 0;
}

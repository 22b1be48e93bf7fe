// The web launcher: the app in a browser page. The page's shell (index.html)
// has checked that the browser can run it; the content server is the site
// the page came from, its content under /public/files/. The browser owns
// the loop, so main() sets everything up, hands the loop over and returns,
// leaving the runtime alive.

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/io/DataFolder.h"
#include "engine/io/TextAssets.h"
#include "engine/net/NetworkMonitor.h"
#include "engine/render/web/WebBackend.h"
#include "engine/sys/web/WebLocation.h"
#include "engine/sys/web/WebPage.h"
#include "qr/QDispatcher.h"
#include "scenes/AppSettings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

int main() {
    // The data folder: kept across visits by the page's storage, which
    // makes it before main() runs; made here only if that did not happen.
    // A plain mkdir: the file system library's walk of the path cost the
    // first screen more (its code is compiled at its first call).
    const char* const data = "/data";
    if (::mkdir(data, 0755) != 0 && errno != EEXIST)
        engine::Log::Warning(std::string("The data folder cannot be made: ") + std::strerror(errno));
    engine::DataFolder::SetPath(data);
    engine::TextAssets::SetRoot("/assets");
    engine::NetworkMonitor::Start();

    scenes::AppSettings settings;
    const std::string origin = engine::WebPage::Origin();
    settings.urlVideoWebPath = origin + "/public/files/";
    settings.downloadURL = settings.urlVideoWebPath + "booksData.json";
    // No public probe: the browser's own reading (navigator.onLine) is the
    // internet stage, and the content server is this page's own site, so its
    // catalogue's HEAD is the only question worth a round trip. Asking the
    // site's root first would cost a second one before every video, would be
    // answered by the service worker's copy of the page while offline, and
    // would tell a stopped server as "no internet".
    settings.cameraSource = "/dev/video0"; // the page's rear camera (getUserMedia)
    settings.inputType = engine::WebPage::HasTouch() ? eInputType::Touch : eInputType::Mouse;
    // This page's own site: codes that are its addresses name its videos,
    // and an address with "?v=NAME" opens that video.
    settings.siteOrigins = {origin};
    settings.startAddress = engine::WebLocation::Href();
    settings.preferredLanguages = engine::WebLocation::Languages();

    auto backend = engine::WebBackend::Create();
    if (!backend) {
        engine::WebPage::ReportFailed("webgl");
        return 1;
    }
    // Both live as long as the page: the loop calls into them after main returns.
    auto* runtime = new engine::Runtime(*backend.release());
    runtime->SetClockMode(engine::eClockMode::WallClock);
    QDispatcher::Initialize();
    scenes::RegisterScreens(settings);
    runtime->LoadScreen(0);
    engine::WebPage::ReportStarted();
    runtime->Run();
    return 0;
}

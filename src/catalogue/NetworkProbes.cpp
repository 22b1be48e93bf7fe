// The network probes of DataDownloader: the two-stage connectivity check,
// its message boxes, the size query and the megabyte conversion.

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/io/Files.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/NetworkMonitor.h"

#include <charconv>
#include <unordered_set>

using engine::Log;

namespace {

// Whether `url` names a server on this machine, which answers whatever the
// system says about the network outside.
bool OnThisMachine(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    std::string host = url.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const std::size_t at = host.rfind('@'); at != std::string::npos)
        host.erase(0, at + 1);
    if (!host.empty() && host.front() == '[')
        host = host.substr(1, host.find(']') == std::string::npos ? std::string::npos : host.find(']') - 1);
    else
        host = host.substr(0, host.find(':'));
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

} // namespace

engine::Task DataDownloader::CheckInternet(std::function<void(bool)> action, std::string url) {
    co_await StartTask(CheckAddress(std::move(action), std::move(url), false));
}

engine::Task DataDownloader::CheckAddress(std::function<void(bool)> action, std::string url, bool headOnly) {
    if (url.empty()) {
        // No address to ask: the same as a server that does not answer.
        Log::Info("No internet connection! no address to probe");
        if (action)
            action(false);
        co_return;
    }
    auto request = headOnly ? engine::HttpRequest::Head(url) : engine::HttpRequest::Get(url);
    request->SetTimeout(probeTimeoutSeconds);
    request->Send();
    co_await *request;
    if (request->Result() != engine::eHttpResult::Success) {
        Log::Info("No internet connection! " + request->Error());
        if (action)
            action(false);
        co_return;
    }
    if (action)
        action(true);
}

engine::Task DataDownloader::CheckInternetConnection(bool showLoadingScreen,
                                                     std::function<void(const std::string&)> action) {
    // The probe closes only a panel it opened itself: a progress panel that
    // was up already (a running download) stays up.
    engine::Ref<engine::Node> ownPanel;
    if (showLoadingScreen && appManager) {
        const bool panelWasOpen = static_cast<bool>(appManager->loadingPanel);
        appManager->ShowLoadingPanel();
        if (!panelWasOpen)
            ownPanel = appManager->loadingPanel;
    }
    Log::Info("Checking internet connection.....");
    // The internet stage: the system's own check first (it asks nothing of
    // anyone), then the public site when one is set. A server on this
    // machine needs no network, so the system's reading does not count for
    // it (an override, as in tests, does).
    m_captivePortal = false;
    auto internet = std::make_shared<bool>(true);
    if (engine::NetworkMonitor::Override() == engine::eNetworkReachability::NotReachable) {
        Log::Info("No internet connection! the network is switched off");
        *internet = false;
    } else if (engine::NetworkMonitor::ConnectivityOverride() || !OnThisMachine(downloadURL)) {
        switch (engine::NetworkMonitor::Connectivity()) {
        case engine::eNetworkConnectivity::Local:
            Log::Info("No internet connection! the system has no network");
            *internet = false;
            break;
        case engine::eNetworkConnectivity::Portal:
            Log::Info("No internet connection! the network asks for a sign-in first (captive portal)");
            *internet = false;
            m_captivePortal = true;
            break;
        case engine::eNetworkConnectivity::Limited:
        case engine::eNetworkConnectivity::Full:
            break;
        }
    }
    if (*internet && !publicProbeURL.empty()) {
        // Named before it is awaited (see engine/core/Task.h, "g++ 12").
        auto publicProbe = CheckInternet([internet](bool ok) { *internet = ok; }, publicProbeURL);
        co_await StartTask(std::move(publicProbe));
    }
    m_internetAvailable = *internet;
    Log::Info(std::string("Internet available: ") + (m_internetAvailable ? "True" : "False"));
    if (m_internetAvailable) {
        Log::Info("Internet available, checking server...");
        auto serverUp = std::make_shared<bool>(false);
        // A HEAD of the catalogue: whether it is there, without its body.
        // Named before it is awaited (see engine/core/Task.h, "g++ 12").
        auto serverProbe = CheckAddress([serverUp](bool ok) { *serverUp = ok; }, downloadURL, true);
        co_await StartTask(std::move(serverProbe));
        if (*serverUp) {
            m_lastProbeConnected = true;
            if (action)
                action("connected");
        } else {
            m_internetAvailable = false;
            m_lastProbeConnected = false;
            if (action)
                action("no server");
        }
    } else {
        m_lastProbeConnected = false;
        if (action)
            action("no internet");
    }
    if (showLoadingScreen && appManager && ownPanel && appManager->loadingPanel.Get() == ownPanel.Get())
        appManager->CloseLoadingPanel(false);
}

void DataDownloader::ShowInternetConnectionError(const std::string& connectionStatus,
                                                 std::function<void()> actionOnClose) {
    if (!appManager)
        return;
    if (connectionStatus == "no internet")
        appManager->ShowMessageBox("error_text",
                                   m_captivePortal ? "captive_portal_text" : "no_internet_access_text", "",
                                   std::move(actionOnClose), "ok");
    else if (connectionStatus == "no server")
        appManager->ShowMessageBox("error_text", "no_server_connection_text", "", std::move(actionOnClose),
                                   "ok");
}

engine::Task DataDownloader::GetFilesSize(std::vector<std::string> fileNames,
                                          std::function<void(std::int64_t)> result) {
    std::int64_t total = 0;
    for (const std::string& name : fileNames) {
        auto request = engine::HttpRequest::Head(engine::Files::PathJoin(urlVideoWebPath, name));
        request->Send();
        co_await *request;
        const auto length = request->GetResponseHeader("Content-Length");
        if (request->Result() != engine::eHttpResult::Success) {
            Log::Info("Error While Getting Length: " + request->Error());
            if (result)
                total = -1;
            break;
        }
        if (!length)
            continue; // no length: counts as 0 bytes
        std::int64_t value = 0;
        const char* first = length->data();
        const char* last = first + length->size();
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || end != last) {
            // Not a decimal integer: the total is unknown.
            Log::Info("Error While Getting Length: bad Content-Length '" + *length + "'");
            total = -1;
            break;
        }
        total += value;
    }
    if (result)
        result(total);
}

double DataDownloader::ConvertBytesToMegabytes(std::int64_t bytes) {
    const float kb = static_cast<float>(bytes) * 0.0009765625f;
    return static_cast<double>(kb * 0.0009765625f);
}

engine::Task DataDownloader::GetIconsSize(std::vector<std::string> urls,
                                          std::function<void(std::int64_t)> result,
                                          std::shared_ptr<std::size_t> unanswered) {
    // A file several books share is asked for once; a query that fails or
    // runs out of time leaves its file out of the sum and the others in.
    std::int64_t total = 0;
    std::unordered_set<std::string> asked;
    for (const std::string& url : urls) {
        if (url.empty() || !asked.insert(url).second)
            continue;
        auto request = engine::HttpRequest::Head(IconAddress(url));
        request->SetTimeout(iconSizeQueryTimeout);
        request->Send();
        co_await *request;
        if (request->Result() != engine::eHttpResult::Success) {
            Log::Info("Error While Getting Length: " + request->Error());
            if (unanswered)
                ++*unanswered;
            continue;
        }
        const auto length = request->GetResponseHeader("Content-Length");
        if (!length) {
            if (unanswered)
                ++*unanswered;
            continue; // no length: counts as 0 bytes
        }
        std::int64_t value = 0;
        const char* first = length->data();
        const char* last = first + length->size();
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || end != last || value < 0) {
            Log::Info("Error While Getting Length: bad Content-Length '" + *length + "'");
            if (unanswered)
                ++*unanswered;
            continue;
        }
        total += value;
    }
    if (result)
        result(total);
}

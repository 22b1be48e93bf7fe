#pragma once
// AppSettings: the values the screen setups put on their objects. The app
// reads no configuration; the desktop launcher fills these from its flags.

#include "app/AppNavigationManager.h"

#include <string>
#include <vector>

namespace scenes {

struct AppSettings {
    // The catalogue file on the content server; also the server probe's target.
    std::string downloadURL;
    // Base URL of icons and videos, ending in "/".
    std::string urlVideoWebPath = "http://127.0.0.1:4000/public/files/";
    // The public site the probe asks after the system's network check; empty: none.
    std::string publicProbeURL;
    // What the QR reader shows: a V4L2 device, an image or video file, "none",
    // or kStandInCamera: the printed page of the open book from
    // samplePagesFolder (a machine without a camera).
    std::string cameraSource = "none";
    static constexpr const char* kStandInCamera = "pages";
    // The printed pages the stand-in camera shows: the sample content's, or
    // a publisher's own ("NN_<title>.png", as the sheets are written).
    std::string samplePagesFolder;
    eInputType inputType = eInputType::Mouse;
    // The app's own sites (origins, VideoAddress): a code that is an address
    // counts as the video it names only on these.
    std::vector<std::string> siteOrigins;
    // The address the app was opened on, when it names a video ("?v=NAME");
    // empty for a plain start.
    std::string startAddress;
    // The reader's languages, preferred first ("ru-RU", "en"), for a start
    // on an address before any language was chosen.
    std::vector<std::string> preferredLanguages;
    bool showFps = false;
};

// Registers the app's screens in build order: "LanguageSelectionScreen" (0),
// "BookSelectionScene" (1), "QRReaderScene" (2), and the QR test screen
// "QRTestScene" (3).
void RegisterScreens(const AppSettings& settings);

} // namespace scenes

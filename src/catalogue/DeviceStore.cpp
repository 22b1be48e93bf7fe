// The device content store side of DataDownloader: where the folder is,
// how stored files are named, and finding, writing and reading them.

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Log.h"
#include "engine/io/DataFolder.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/sys/SystemInfo.h"
#include "localization/LocalizationManager.h"

#include <algorithm>
#include <unordered_set>

using engine::Files;
using engine::Log;

std::string DataDownloader::GetPathBasedOnOS() {
    std::string folder = engine::DataFolder::Path().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    switch (engine::SystemInfo::PlatformKind()) {
    case engine::ePlatformKind::Mobile:
    case engine::ePlatformKind::Console:
    case engine::ePlatformKind::Editor:
        return folder;
    case engine::ePlatformKind::Desktop:
        break;
    }
    return "file://" + folder + "/";
}

bool DataDownloader::IsFileIsOnDevice(const std::string& path) const {
    const auto files = Files::ListFiles(GetPathBasedOnOS());
    return std::find(files.begin(), files.end(), path) != files.end();
}

bool DataDownloader::SaveFile(const std::string& saveDir, const std::vector<std::uint8_t>& data) {
    std::string error;
    const std::string folder = GetPathBasedOnOS();
    const std::string prefix = Files::PathJoin(folder, "");
    const bool inFolder = saveDir.size() > prefix.size() && saveDir.compare(0, prefix.size(), prefix) == 0 &&
                          Files::IsPlainFileName(saveDir.substr(prefix.size()));
    if (!inFolder) {
        error = "'" + saveDir + "' is not a plain file name in the device content folder";
    } else if (auto written = Files::WriteAllBytes(saveDir, data); !written) {
        error = written.error;
    } else {
        return true;
    }
    if (appManager)
        appManager->ShowMessageBox("error", "error", " while saving file: " + error, nullptr, "ok");
    return false;
}

bool DataDownloader::CheckIfBooksLoadedAndSavedToDevice() {
    const std::string path = Files::PathJoin(GetPathBasedOnOS(), "booksData.json");
    if (!IsFileIsOnDevice(path))
        return false;
    auto text = Files::ReadAllText(path);
    if (!text || text->empty())
        return true;
    auto data = ReadBooksData(*text);
    if (!data)
        return true;
    // The icons the icon step stores for the current language, under the
    // names it stores them by; a book without an icon URL needs none, and a
    // repeated BookID uses its first book's icon, as the text store does.
    const auto* loc = LocalizationManager::Instance();
    const bool japanese = loc && loc->CurrentLanguage() == Language::Japanese;
    std::unordered_set<std::string> seen;
    for (const auto& book : data->books) {
        if (!seen.insert(book->BookID()).second)
            continue;
        const std::string& url = japanese ? book->logo.jp : book->logo.ru;
        if (url.empty())
            continue;
        const std::string name = IconFileName(url);
        if (!Files::IsPlainFileName(name) || !IsFileIsOnDevice(Files::PathJoin(GetPathBasedOnOS(), name)))
            return false;
    }
    return true;
}

engine::ImageDecodeOptions DataDownloader::IconDecodeOptions() const {
    return {.maxSide = kMaxIconSide, .fitWithin = {iconWidth, iconHeight}};
}

engine::TexturePtr DataDownloader::UsableDeviceIcon(const std::string& path) {
    if (!IsFileIsOnDevice(path))
        return nullptr;
    const IconCache::Lookup icon = m_iconCache.Load(path, IconDecodeOptions());
    if (icon.damaged && icon.decodedNow)
        Log::Warning("The icon on the device does not decode and counts as missing: " + path);
    return icon.texture;
}

void DataDownloader::TryLoadLogoFromDevice(engine::TexturePtr& tex, const std::string& savePath, bool& loadSuccess) {
    // A file that does not decode (damaged, or a picture too large) is
    // missing: the icon step fetches it again.
    engine::TexturePtr texture = UsableDeviceIcon(savePath);
    if (!texture)
        return;
    tex = std::move(texture);
    Log::Info("Loaded texture from device: " + savePath);
    loadSuccess = true;
}

std::string DataDownloader::IconFileName(const std::string& iconUrl) const {
    std::string name = iconUrl;
    for (std::size_t at; !urlVideoWebPath.empty() && (at = name.find(urlVideoWebPath)) != std::string::npos;)
        name.erase(at, urlVideoWebPath.size());
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? std::string() : name.substr(0, dot + 1)) + "jpg";
}

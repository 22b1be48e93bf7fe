// The device content store side of DataDownloader: where the folder is,
// how stored files are named, and finding, writing and reading them.

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/io/DataFolder.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/net/HttpRequest.h"
#include "engine/sys/SystemInfo.h"
#include "engine/ui/UiSystem.h"
#include "localization/LocalizationManager.h"

#include <algorithm>
#include <cmath>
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
    // One stat of the name, as fresh as listing the folder and comparing.
    return Files::IsListedFile(GetPathBasedOnOS(), path);
}

bool DataDownloader::SaveFile(const std::string& saveDir, const std::vector<std::uint8_t>& data) {
    return SaveFile(saveDir, data, true);
}

bool DataDownloader::SaveFile(const std::string& saveDir, const std::vector<std::uint8_t>& data,
                              bool tellTheReader) {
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
    if (!tellTheReader)
        Log::Warning("Not saved: " + error);
    else if (appManager)
        appManager->ShowMessageBox("error", "error", " while saving file: " + error, nullptr, "ok");
    return false;
}

CopyIconNames DataDownloader::IconNamesOf(const BooksData& data, const std::string& base) {
    // The icons the icon step stores, in each language, under the names it
    // stores them by; a book without an icon URL needs none, and a repeated
    // BookID uses its first book's icon, as the text store does.
    CopyIconNames names;
    std::unordered_set<std::string_view> seen;
    std::unordered_set<std::string> ru, jp;
    for (const auto& book : data.books) {
        if (!seen.insert(book->BookID()).second)
            continue;
        if (!book->logo.ru.empty() && ru.insert(IconFileNameFor(book->logo.ru, base)).second)
            names.ru.push_back(IconFileNameFor(book->logo.ru, base));
        if (!book->logo.jp.empty() && jp.insert(IconFileNameFor(book->logo.jp, base)).second)
            names.jp.push_back(IconFileNameFor(book->logo.jp, base));
    }
    names.mappable = true;
    return names;
}

bool DataDownloader::CheckIfBooksLoadedAndSavedToDevice() {
    const std::string path = Files::PathJoin(GetPathBasedOnOS(), "booksData.json");
    if (!IsFileIsOnDevice(path))
        return false;
    // The icon names of this version of the copy, read once.
    const auto stamp = Files::Stamp(path);
    if (!stamp)
        return false;
    if (!m_copyIcons || !(m_copyIcons->stamp == *stamp)) {
        CatalogueReading reading = ReadCatalogueFile(Files::ToLocalPath(path));
        CopyIconNames names;
        if (reading.data)
            names = IconNamesOf(*reading.data, urlVideoWebPath);
        names.stamp = *stamp;
        m_copyIcons = std::move(names);
    }
    // A copy that cannot be mapped counts as there: the refresh replaces it.
    if (!m_copyIcons->mappable)
        return true;
    const auto* loc = LocalizationManager::Instance();
    const bool japanese = loc && loc->CurrentLanguage() == Language::Japanese;
    for (const std::string& name : japanese ? m_copyIcons->jp : m_copyIcons->ru)
        if (!Files::IsPlainFileName(name) || !IsFileIsOnDevice(Files::PathJoin(GetPathBasedOnOS(), name)))
            return false;
    return true;
}

engine::ImageDecodeOptions DataDownloader::IconStoreOptions() const {
    return {.maxSide = kMaxIconSide, .fitWithin = {iconWidth, iconHeight}};
}

engine::ImageDecodeOptions DataDownloader::IconDecodeOptions() const {
    // The card's size in screen pixels: smaller than the stored icon on a
    // smaller window, and never more than the file holds.
    const float scale = engine::Runtime::Get().Ui().CanvasScale();
    auto side = [scale](int reference) {
        return std::max(1, static_cast<int>(std::ceil(static_cast<float>(reference) * scale)));
    };
    return {.maxSide = kMaxIconSide, .fitWithin = {side(iconWidth), side(iconHeight)}};
}

engine::TexturePtr DataDownloader::UsableDeviceIcon(const std::string& path) {
    if (!IsFileIsOnDevice(path))
        return nullptr;
    const IconCache::Lookup icon = m_iconCache.Load(path, IconDecodeOptions());
    if (icon.damaged && icon.decodedNow)
        Log::Warning("The icon on the device does not decode and counts as missing: " + path);
    return icon.texture;
}

void DataDownloader::TryLoadLogoFromDevice(engine::TexturePtr& tex, const std::string& savePath,
                                           bool& loadSuccess) {
    // A file that does not decode (damaged, or a picture too large) is
    // missing: the icon step fetches it again.
    engine::TexturePtr texture = UsableDeviceIcon(savePath);
    if (!texture)
        return;
    tex = std::move(texture);
    Log::Info("Loaded texture from device: " + savePath);
    loadSuccess = true;
}

std::string DataDownloader::IconAddress(const std::string& iconUrl) const {
    return engine::HttpRequest::ResolveReference(downloadURL, iconUrl);
}

std::string DataDownloader::IconFileName(const std::string& iconUrl) const {
    return IconFileNameFor(iconUrl, urlVideoWebPath);
}

std::string DataDownloader::IconFileNameFor(const std::string& iconUrl, const std::string& base) {
    std::string name = iconUrl;
    for (std::size_t at; !base.empty() && (at = name.find(base)) != std::string::npos;)
        name.erase(at, base.size());
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? std::string() : name.substr(0, dot + 1)) + "jpg";
}

// The device content store side of DataDownloader: where the folder is,
// how stored files are named, and finding, writing and reading them.

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Log.h"
#include "engine/io/DataFolder.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/sys/SystemInfo.h"

#include <algorithm>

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
    for (const auto& book : data->books) {
        std::string name = book->logo.ru;
        for (std::size_t at; !urlVideoWebPath.empty() && (at = name.find(urlVideoWebPath)) != std::string::npos;)
            name.erase(at, urlVideoWebPath.size());
        if (!Files::IsPlainFileName(name) || !IsFileIsOnDevice(Files::PathJoin(GetPathBasedOnOS(), name)))
            return false;
    }
    return true;
}

void DataDownloader::TryLoadLogoFromDevice(engine::TexturePtr& tex, const std::string& savePath, bool& loadSuccess) {
    if (!IsFileIsOnDevice(savePath))
        return;
    auto bytes = Files::ReadAllBytes(savePath);
    auto texture = std::make_shared<engine::Texture>(1, 1);
    if (bytes)
        engine::ImageCodec::LoadImageIntoTexture(*texture, *bytes); // a damaged file still counts as loaded
    tex = texture;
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

/*
 * Loads one text asset into a static map and serves lookups from it by folded key. On creation the
 * system language picks the asset, and SetLanguage can swap it later. The table and its source
 * name belong to the class and not to an instance.
 */
#include "localization/TextManager.h"

#include "app/AppSingleton.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/io/TextAssets.h"
#include "engine/sys/SystemInfo.h"

using engine::Log;

void TextManager::OnCreate() {
    Log::Info("TextManager is being created");
    if (ClaimAppSingleton(s_instance, *this))
        SetDefaultLanguage();
}

void TextManager::SetDefaultLanguage() {
    switch (engine::SystemInfo::SystemLanguage()) {
    case engine::eSystemLanguage::English:
        SetLanguage("text_en.txt");
        break;
    case engine::eSystemLanguage::Russian:
        SetLanguage("text_ru.txt");
        break;
    default:
        SetLanguage("text_uz.txt");
        break;
    }
}

void TextManager::SetLanguage(const std::string& langFilename) {
    auto text = engine::TextAssets::Load(langFilename);
    // Returning here keeps the previous table and its name together, so LoadedFrom still describes
    // the table.
    if (!text) {
        Log::Error("No valid asset file.");
        return;
    }
    LoadLanguage(langFilename, *text);
    _language = langFilename;
}

void TextManager::LoadLanguage(const std::string& assetName, std::string_view text) {
    KeyValueText read = ReadKeyValueText(assetName, text);
    for (const std::string& warning : read.warnings)
        Log::Warning(warning);
    TextTable = std::move(read.entries);
}

std::string TextManager::GetText(const std::string& key) {
    // The stored keys are already folded, so an unfolded key with capitals would miss.
    auto it = TextTable.find(FoldCase(key));
    if (it != TextTable.end())
        return it->second;
    Log::Warning("Couldn't find key '" + key + "' in dictionary.");
    return "";
}

#pragma once
// DataDownloader: the app-wide singleton that owns the catalogue, the book
// icons, the video downloads, the device content folder and the
// connectivity probes. IsReady says that nothing is in progress that the
// book list must wait for.

#include "engine/core/Component.h"

#include <string>

class AppManager;

class DataDownloader : public engine::Component {
  public:
    static DataDownloader* Instance() { return s_instance.Get(); }

    // Set in the first screen's setup.
    std::string downloadURL;
    std::string urlVideoWebPath = "http://127.0.0.1:4000/public/files/";

    bool IsReady() const { return m_isReady; }

  private:
    void OnCreate() override;
    void OnDestroy() override;

    static inline engine::Ref<DataDownloader> s_instance;
    engine::Ref<AppManager> appManager;
    bool m_isReady = false;
};

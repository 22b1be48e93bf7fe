#include "catalogue/DataDownloader.h"

#include "app/AppManager.h"
#include "engine/core/Node.h"

void DataDownloader::OnCreate() {
    if (!s_instance) {
        s_instance = this;
        m_isReady = true;
        appManager = AppManager::Instance();
    } else if (s_instance.Get() != this) {
        GetNode().Destroy();
    }
    GetNode().KeepAcrossLoads();
}

void DataDownloader::OnDestroy() {
    if (s_instance.Get() == this)
        s_instance.Reset();
}

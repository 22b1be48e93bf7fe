#pragma once
// The one pattern of the app-wide singletons (AppManager, LocalizationManager,
// DataDownloader, TextManager): the first object becomes the instance; a
// later copy, made when the first screen is loaded again, destroys its own
// node; every copy marks its node to survive screen loads. The instance Ref
// reads empty by itself once its object is gone.

#include "engine/core/Node.h"
#include "engine/core/Ref.h"

// Returns true when `self` became the instance.
template <class T> bool ClaimAppSingleton(engine::Ref<T>& instance, T& self) {
    bool first = false;
    if (!instance) {
        instance = &self;
        first = true;
    } else if (instance.Get() != &self) {
        self.GetNode().Destroy();
    }
    self.GetNode().KeepAcrossLoads();
    return first;
}

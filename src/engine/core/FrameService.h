#pragma once
// IFrameService: something that runs every frame right after the input
// snapshot, on the main thread (see Runtime.h for the frame's order). HTTP
// transfers and media publish there what their threads produced, so their
// state changes only between frames. Services register with
// Runtime::AddFrameService and leave with RemoveFrameService.

namespace engine {

class IFrameService {
  public:
    virtual ~IFrameService() = default;
    virtual void OnFrameBegin() = 0;
};

} // namespace engine

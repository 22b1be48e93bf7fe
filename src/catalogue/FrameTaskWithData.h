#pragma once
// FrameTaskWithData: runs a frame task on an owner and keeps the last value
// that task yielded. `task` finishes in the frame in which the wrapped task
// ends (or is stopped); `result` then holds its last yielded value, or is
// empty when it yielded nothing.
//
// Made through Create and held by shared_ptr: the wrapper stays alive for
// as long as its own task runs, even when whoever made it has gone.

#include "engine/core/Component.h"
#include "engine/core/Task.h"

#include <any>
#include <memory>

class FrameTaskWithData : public std::enable_shared_from_this<FrameTaskWithData> {
  public:
    static std::shared_ptr<FrameTaskWithData> Create(engine::Component& owner, engine::Task target);

    engine::TaskHandle task;
    std::any result;

    // The result as T, or a default T when it holds no T.
    template <class T> T ResultAs() const {
        if (const T* v = std::any_cast<T>(&result))
            return *v;
        return T{};
    }

  private:
    FrameTaskWithData() = default;
    static engine::Task Run(std::shared_ptr<FrameTaskWithData> self, engine::TaskHandle target);
};

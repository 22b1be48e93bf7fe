#include "catalogue/FrameTaskWithData.h"

std::shared_ptr<FrameTaskWithData> FrameTaskWithData::Create(engine::Component& owner, engine::Task target) {
    std::shared_ptr<FrameTaskWithData> self(new FrameTaskWithData());
    engine::TaskHandle inner = owner.StartTask(std::move(target));
    self->task = owner.StartTask(Run(self, inner));
    return self;
}

engine::Task FrameTaskWithData::Run(std::shared_ptr<FrameTaskWithData> self, engine::TaskHandle target) {
    // The wrapped task performs its own waits; its last yielded value is kept.
    co_await target;
    self->result = target.LastYielded();
}

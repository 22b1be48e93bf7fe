#pragma once
// The QR reader alone on a screen, reading a feed whose frames the
// benchmark pushes. The clock runs a second a frame, so the pacing gate is
// always open and every new picture can start a decode.

#include "engine/core/Node.h"
#include "engine/media/CameraFeed.h"
#include "engine/render/OrthoCamera.h"
#include "engine/render/QuadRenderer.h"
#include "engine/testing/Harness.h"
#include "qr/QDispatcher.h"
#include "qr/QRReader.h"

namespace bench {

struct PushedReader {
    engine::Harness h{engine::HarnessOptions{.clock = engine::eClockMode::FixedStep, .fixedStep = 1.0}};
    QRReader* reader = nullptr;

    PushedReader() {
        QDispatcher::Initialize();
        h.AddScreen("Reader", [] {
            auto& rt = engine::Runtime::Get();
            rt.CreateRoot("Main Camera").AddComponent<engine::OrthoCamera>();
            engine::Node& quad = rt.CreateRoot("CameraQuad");
            quad.AddComponent<engine::QuadRenderer>();
            auto& r = rt.CreateRoot("QRReader").AddComponent<QRReader>();
            r.quad = &quad;
            r.cameraSource = "pushed";
        });
        h.Load("Reader");
        h.StepUntil(
            [this] {
                engine::Node* n = h.Find("QRReader");
                reader = n ? n->GetComponent<QRReader>() : nullptr;
                return reader && reader->Feed() && reader->Feed()->IsPlaying();
            },
            10);
    }
    bool Playing() const { return reader && reader->Feed() && reader->Feed()->IsPlaying(); }
};

} // namespace bench

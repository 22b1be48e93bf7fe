#pragma once
// QRReader: owns the camera of the QR reader screen. It checks the camera
// permission, starts the feed, turns and scales the quad to the feed's
// rotation and aspect, and, at most once per 0.2 seconds, copies the newest
// frame and decodes it on a pool worker. A decoded text comes back through
// QDispatcher and is checked against the current book's videos; a code of
// another listed book offers to open that book and play its video. A code
// that is an address of the app's own site counts as the video it names.
//
// At most one decode is in flight: qrReaderReady is claimed (1 -> 0) on the
// main thread with a full-barrier compare-exchange and released (-> 1) by the
// worker with a release store, as its last step on that state; it then wakes
// the frame loop, which waits for it rather than polling while it decodes. The decoder and the flag
// live in a block shared with the worker, so a decode that outlives the
// reader still finds them; its result is dropped when the reader is gone
// or reading is stopped.

#include "catalogue/BookItem.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Texture.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QRVideoManager;
namespace engine {
class CameraFeed;
class QrDecoder;
class QuadRenderer;
class Node;
} // namespace engine

class QRReader : public engine::Component {
  public:
    // Set in the screen setup.
    engine::Ref<QRVideoManager> videoManager;
    engine::Ref<engine::Node> quad;
    std::string cameraSource = "none"; // the launcher's --camera value
    // The app's own sites (VideoAddress): a code that is an address counts
    // as the video it names only when it is an address of one of these.
    std::vector<std::string> siteOrigins;

    // Seconds of reading without the handled code after which it counts
    // as gone from the camera's view.
    static constexpr double kHandledCodeAbsence = 1.0;

    QRReader();
    ~QRReader() override;

    void StartReadingFromCamera();
    void StopReadingFromCamera();
    void ResetQRResult();
    // Told by the book detail panel; while it is open reading stays stopped.
    void SetDetailPanelOpen(bool open);
    void OnQRFound(const std::string& text);
    engine::Task ResetDelayed();

    // For tests and the screen: the feed (null before the permission check
    // passed), the pacing state and the decoder flag.
    engine::CameraFeed* Feed() const { return camTexture.get(); }
    float NextReadTime() const { return nextReadTime; }
    std::int32_t DecoderFlag() const;
    const std::optional<std::string>& ScanResult() const { return scanResult; }
    bool CamSizeSetupFinished() const { return camSizeSetupFinished; }
    engine::Vec3 RotationVector() const { return rotationVector; }
    // Decodes started so far.
    int DecodesStarted() const { return m_decodesStarted; }
    // The text last handled, while it is still ignored.
    const std::optional<std::string>& HandledCode() const { return m_handledCode; }

    struct Shared; // the decoder and its flag, shared with the worker

  private:
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;
    engine::Task StartRoutine();
    void OnWebCamFound();
    // Another book of the list whose videos hold `qrCode`, or none.
    BookItemPtr BookOfCode(const std::string& qrCode) const;
    void TrySetupCameraSize();
    void ReadQRCode();
    void OnDecoded(const std::optional<std::string>& text);

    engine::Vec3 rotationVector{0, 0, 0};
    std::unique_ptr<engine::CameraFeed> camTexture;
    engine::Ref<engine::QuadRenderer> rend;
    std::shared_ptr<Shared> m_shared; // holds barcodeReader and qrReaderReady
    // The pixels last handed to a decode and the camera picture they were
    // copied from (its texture, and the feed's count of pictures taken in):
    // an unchanged picture is handed over again without a copy.
    std::shared_ptr<const std::vector<std::uint8_t>> m_decodedPixels;
    engine::TexturePtr m_decodedTexture;
    std::uint64_t m_decodedPicture = 0;
    std::optional<std::string> scanResult;
    bool camSizeSetupFinished = false;
    float nextReadTime = 0.0f;
    const float period = 0.2f;
    int m_decodesStarted = 0;
    bool m_detailPanelOpen = false;
    std::optional<std::string> m_handledCode;
    double m_handledCodeSeenAt = 0.0; // frame clock of its last sighting, or of the restart
    bool m_handledCodeIgnoredLogged = false;
};

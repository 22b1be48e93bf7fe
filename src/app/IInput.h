#pragma once
// IInput: the pointer as the swipe detectors read it, so the same gesture
// code runs with a mouse and with a finger. Positions are screen pixels,
// origin bottom left, truncated toward zero. Every read asks the platform's
// input state of the current frame; nothing is cached.

#include <cstdint>

// Which pointer a screen's swipe detectors read (set on the screen's object).
enum class eInputType : std::int32_t { Mouse = 0, Touch = 1 };

class IInput {
  public:
    virtual ~IInput() = default;
    // A press began in this frame.
    virtual bool Start() const = 0;
    // A press is under way in this frame (touch: the finger moved).
    virtual bool Moving() const = 0;
    virtual std::int32_t PositionX() const = 0;
    virtual std::int32_t PositionY() const = 0;
};

// The primary mouse button.
class CMouse final : public IInput {
  public:
    bool Start() const override;
    bool Moving() const override;
    std::int32_t PositionX() const override;
    std::int32_t PositionY() const override;
};

// The touch at index 0 of the platform's touch list.
class CTouch final : public IInput {
  public:
    bool Start() const override;
    bool Moving() const override;
    std::int32_t PositionX() const override;
    std::int32_t PositionY() const override;
};

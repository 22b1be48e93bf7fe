#pragma once
// MessageBox: the modal box of a title, a message and one or two buttons.
// Its texts are UI text keys translated in the current language, except an
// appended detail shown as it is; numbers a translated message holds come
// in as its "{0}", "{1}", ... Pressing a button closes the box (wired on
// the template) and runs the action added for it.

#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Text;
class Button;
class Node;
} // namespace engine

// An appended detail of the form " while saving file: <reason>" with its
// lead-in (" while saving file: ") in the current language; any other text
// as it is. The reason is the transport's or the system's own text.
std::string LocalizedMessageAddOn(const std::string& addOn);

class MessageBox : public engine::Component {
  public:
    using Action = std::function<void()>;

    // Set on the template.
    engine::Ref<engine::Text> titleText;
    engine::Ref<engine::Text> messageText;
    engine::Ref<engine::Text> buttonText;
    engine::Ref<engine::Text> buttonTwoText;
    engine::Ref<engine::Button> buttonOne;
    engine::Ref<engine::Button> buttonTwo;
    engine::Ref<engine::Node> buttonTwoObj;

    void SetMessage(const std::string& titleString, const std::string& messageString,
                    const std::optional<std::string>& messageAddOn, const std::string& buttonString,
                    const std::optional<std::string>& buttonTwoString, Action actionOnButtonClick,
                    Action actionOnButtonTwoClick, std::int32_t fileSize,
                    const std::vector<std::string>& messageArgs = {});
    void CloseMessageBox();

  private:
    void OnDestroy() override;
    std::optional<engine::ListenerId> m_buttonOneAction;
};

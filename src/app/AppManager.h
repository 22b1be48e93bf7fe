#pragma once
// AppManager: the app-wide singleton created on the first screen. At its
// creation it caps the frame rate and asks for the camera permission; it
// holds the current book and hosts the message box and loading panels.

#include "catalogue/BookItem.h"
#include "engine/core/Component.h"
#include "engine/core/Template.h"

class AppManager : public engine::Component {
  public:
    static AppManager* Instance() { return s_instance.Get(); }

    // Set in the first screen's setup.
    engine::Template messageBoxTemplate;
    engine::Template loadingPanelTemplate;
    engine::Template loadingPanelWithProgressTemplate;

    // The book chosen on the book list: the catalogue record itself. Empty
    // until the first card is chosen; never cleared.
    BookItemPtr CurrentBook;

  private:
    void OnCreate() override;
    void OnDestroy() override;

    static inline engine::Ref<AppManager> s_instance;
};

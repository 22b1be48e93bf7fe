#pragma once
// AddressStart: the app opened on one of its addresses that names a video
// ("https://HOST/PATH/?v=NAME", a code read by a phone's own camera). The
// reader skips the language screen: the app speaks the remembered language,
// or else the reader's first of Russian, Uzbek, English and Japanese, or
// English; it goes to the book list, and as soon as the list holds the book
// of that video it opens the book's QR screen, which plays the video (Back
// closes the video onto that screen). When no listed book has the video,
// the reader stays on the book list.
//
// It lives on a node of its own kept across screen loads, made on the first
// screen; it follows the address once a run and removes itself when it is done or when the reader has left
// the book list meanwhile.

#include "app/AppManager.h"
#include "catalogue/BookItem.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <optional>
#include <string>
#include <vector>

enum class Language : std::int32_t; // LocalizationManager.h

class AddressStart : public engine::Component {
  public:
    // The plain video name the address carries; empty for an address that
    // names none of the app's videos (the list is shown).
    std::string videoName;
    // The reader's languages, preferred first ("ru-RU", "en", ...).
    std::vector<std::string> preferredLanguages;

    // The remembered language, else the first of `tags` that the app speaks
    // (ru, uz, en, ja or jp, any region), else English.
    static Language StartLanguage(const std::optional<Language>& remembered,
                                  const std::vector<std::string>& tags);
    // The book among `books` whose videos hold `name`; with `japanese`, only
    // a book the list shows in Japanese.
    static BookItemPtr BookOfVideo(const std::vector<BookItemPtr>& books, const std::string& name,
                                   bool japanese);

  private:
    void OnStart() override;
    engine::Task Run();

    // The run whose start followed its address: the first screen, made
    // again when the reader goes back to it, does not follow it again.
    static inline engine::Ref<AppManager> s_followedFor;
};

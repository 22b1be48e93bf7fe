// The page's side of the web backend (WebBackend.cpp): the browser's Back.
mergeInto(LibraryManager.library, {
  // Keeps one history entry of the page's own above the page, so that Back
  // (a phone's back gesture) comes to the app first: `onBack(self)` says 0
  // (taken: the entry is put back) or 1 (leave the page: Back goes on).
  bc_page_watch_back: function(onBack, self) {
    var guard = { bookcompanionBack: true };
    if (!(history.state && history.state.bookcompanionBack)) history.pushState(guard, '');
    window.addEventListener('popstate', function() {
      if ({{{ makeDynCall('ii', 'onBack') }}}(self)) {
        history.back();
      } else {
        history.pushState(guard, '');
      }
    });
  },
});

// The page's side of the web backend (WebBackend.cpp): the browser's Back
// and full screen.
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

  // Full screen is the whole page's (the canvas and the video elements under
  // it). The browser grants it only close to a touch, click or key: when it
  // refuses, the request is made again from the next one's handler.
  $WebFullScreen: {
    waiting: null, // the handler waiting for the next touch, click or key
    kinds: ['pointerup', 'touchend', 'click', 'keyup'],
    element: function() { return document.fullscreenElement || document.webkitFullscreenElement || null; },
    stopWaiting: function() {
      if (!WebFullScreen.waiting) return;
      var handler = WebFullScreen.waiting;
      WebFullScreen.waiting = null;
      WebFullScreen.kinds.forEach(function(kind) { window.removeEventListener(kind, handler, true); });
    },
    request: function(again) {
      var root = document.documentElement;
      var ask = root.requestFullscreen || root.webkitRequestFullscreen;
      if (!ask) {
        console.log('window: this browser has no full screen for a page');
        return;
      }
      var refused = function(e) {
        if (WebFullScreen.element()) return;
        if (again) {
          console.log('window: full screen refused: ' + (e && e.message ? e.message : e));
          return;
        }
        console.log('window: full screen comes with the next touch, click or key');
        WebFullScreen.stopWaiting();
        var handler = function() {
          WebFullScreen.stopWaiting();
          if (!WebFullScreen.element()) WebFullScreen.request(true);
        };
        WebFullScreen.waiting = handler;
        WebFullScreen.kinds.forEach(function(kind) { window.addEventListener(kind, handler, true); });
      };
      try {
        var promise = ask.call(root, {navigationUI: 'hide'});
        if (promise && promise.catch) promise.catch(refused);
      } catch (e) {
        refused(e);
      }
    },
  },

  $WebFullScreen__postset: "if (typeof document !== 'undefined' && !ENVIRONMENT_IS_PTHREAD) {" +
    "document.addEventListener('fullscreenchange', function() {" +
    "console.log(WebFullScreen.element() ? 'window: full screen' : 'window: back to its own size'); }); }",

  bc_page_set_full_screen__deps: ['$WebFullScreen'],
  bc_page_set_full_screen: function(on) {
    WebFullScreen.stopWaiting();
    if (!on) {
      if (!WebFullScreen.element()) return;
      var exit = document.exitFullscreen || document.webkitExitFullscreen;
      var promise = exit.call(document);
      if (promise && promise.catch) promise.catch(function() {});
      return;
    }
    if (!WebFullScreen.element()) WebFullScreen.request(false);
  },

  bc_page_is_full_screen__deps: ['$WebFullScreen'],
  bc_page_is_full_screen: function() {
    return WebFullScreen.element() ? 1 : 0;
  },
});

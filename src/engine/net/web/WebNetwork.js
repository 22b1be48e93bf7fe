// The browser's side of the network monitor (see WebNetwork.h).

mergeInto(LibraryManager.library, {
  $WebNetwork: {
    listening: false,
    read: function() {
      var online = typeof navigator === 'undefined' || navigator.onLine !== false;
      var c = typeof navigator !== 'undefined' ? (navigator.connection || navigator.mozConnection || navigator.webkitConnection) : null;
      var metered = !!(c && (c.type === 'cellular' || c.saveData === true));
      return (online ? 1 : 0) | (metered ? 2 : 0);
    },
    listen: function() {
      if (WebNetwork.listening || typeof addEventListener === 'undefined') return;
      WebNetwork.listening = true;
      var changed = function() { _bc_network_changed(WebNetwork.read()); };
      addEventListener('online', changed);
      addEventListener('offline', changed);
      var c = navigator.connection || navigator.mozConnection || navigator.webkitConnection;
      if (c && c.addEventListener) c.addEventListener('change', changed);
    },
  },

  bc_network_state__deps: ['$WebNetwork', 'bc_network_changed'],
  bc_network_state: function() {
    WebNetwork.listen();
    return WebNetwork.read();
  },
});

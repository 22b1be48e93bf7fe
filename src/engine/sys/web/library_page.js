// The page's side of WebPage.cpp.
mergeInto(LibraryManager.library, {
  $bcNewString: function(text) {
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    if (out) stringToUTF8(text, out, size);
    return out;
  },
  bc_page_origin__deps: ['$bcNewString', 'malloc'],
  bc_page_origin: function() {
    return bcNewString(location.origin);
  },
  bc_page_query_value__deps: ['$bcNewString', 'malloc'],
  bc_page_query_value: function(name) {
    var value = new URLSearchParams(location.search).get(UTF8ToString(name));
    return value === null ? 0 : bcNewString(value);
  },
  bc_page_has_touch: function() {
    return navigator.maxTouchPoints > 0 || 'ontouchstart' in window ? 1 : 0;
  },
  bc_page_report: function(started, reason) {
    if (typeof Module.onAppReport === 'function') Module.onAppReport(!!started, UTF8ToString(reason));
  },
});

// The page's side of WebLocation.cpp.
mergeInto(LibraryManager.library, {
  bc_location_href__deps: ['malloc'],
  bc_location_href: function() {
    var text = String(location.href);
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    if (out) stringToUTF8(text, out, size);
    return out;
  },
  bc_location_languages__deps: ['malloc'],
  bc_location_languages: function() {
    var list = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ''];
    var text = Array.prototype.map.call(list, String).join('\n');
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    if (out) stringToUTF8(text, out, size);
    return out;
  },
});

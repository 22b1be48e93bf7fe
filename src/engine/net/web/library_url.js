// The page's side of web/HttpReference.cpp: the browser's URL parser.
mergeInto(LibraryManager.library, {
  // A new string (malloc) of `reference` read against `base`; 0 when either is no URL.
  bc_url_resolve__deps: ['malloc'],
  bc_url_resolve: function(base, reference) {
    var text;
    try {
      text = new URL(UTF8ToString(reference), UTF8ToString(base)).href;
    } catch (e) {
      return 0;
    }
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    if (out) stringToUTF8(text, out, size);
    return out;
  },
});

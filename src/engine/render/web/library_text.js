// The page's side of the text renderer's faces (SdlTextFace.cpp beside this
// file): measures and draws lines of text with the browser's fonts on a 2D
// canvas of its own, never shown.
mergeInto(LibraryManager.library, {
  $bcText: {
    context: null,
    get: function() {
      if (!bcText.context) {
        var canvas = document.createElement('canvas');
        canvas.width = 1;
        canvas.height = 1;
        bcText.context = canvas.getContext('2d', { willReadFrequently: true });
      }
      return bcText.context;
    },
  },
  // out[0]: ascent, out[1]: descent (pixels, rounded up), of the font.
  bc_text_metrics__deps: ['$bcText'],
  bc_text_metrics: function(font, out) {
    var c = bcText.get();
    c.font = UTF8ToString(font);
    var m = c.measureText('Hg\u6F22');
    var ascent = m.fontBoundingBoxAscent !== undefined ? m.fontBoundingBoxAscent : m.actualBoundingBoxAscent;
    var descent = m.fontBoundingBoxDescent !== undefined ? m.fontBoundingBoxDescent : m.actualBoundingBoxDescent;
    HEAP32[out >> 2] = Math.ceil(ascent);
    HEAP32[(out >> 2) + 1] = Math.ceil(descent);
  },
  bc_text_width__deps: ['$bcText'],
  bc_text_width: function(font, text, length) {
    var c = bcText.get();
    c.font = UTF8ToString(font);
    return Math.ceil(c.measureText(UTF8ToString(text, length)).width);
  },
  // Draws the line in white at (0, ascent) of a width x height block and
  // copies its coverage into `alpha` (width * height bytes).
  bc_text_draw__deps: ['$bcText'],
  bc_text_draw: function(font, text, length, width, height, ascent, alpha) {
    var c = bcText.get();
    var canvas = c.canvas;
    if (canvas.width < width || canvas.height < height) {
      canvas.width = Math.max(canvas.width, width);
      canvas.height = Math.max(canvas.height, height);
    }
    c.clearRect(0, 0, width, height);
    c.font = UTF8ToString(font);
    c.fillStyle = '#fff';
    c.textBaseline = 'alphabetic';
    c.fillText(UTF8ToString(text, length), 0, ascent);
    var pixels = c.getImageData(0, 0, width, height).data;
    var n = width * height;
    for (var i = 0; i < n; i++) HEAPU8[alpha + i] = pixels[i * 4 + 3];
  },
});

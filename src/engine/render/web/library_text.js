// The page's side of the text renderer's faces (SdlTextFace.cpp beside this
// file): measures and draws lines of text with the browser's fonts on a 2D
// canvas of its own, never shown.
mergeInto(LibraryManager.library, {
  $bcText: {
    context: null,
    font: null, // the CSS font last given to the context
    get: function() {
      if (!bcText.context) {
        var canvas = document.createElement('canvas');
        canvas.width = 1;
        canvas.height = 1;
        bcText.context = canvas.getContext('2d', { willReadFrequently: true });
      }
      return bcText.context;
    },
    // The context with `font` (a C string) set; the browser parses a CSS
    // font each time one is given, so the same one is not given again.
    withFont: function(font) {
      var c = bcText.get();
      var css = UTF8ToString(font);
      if (css !== bcText.font) {
        c.font = css;
        bcText.font = css;
      }
      return c;
    },
  },
  // out[0]: ascent, out[1]: descent (pixels, rounded up), of the font.
  bc_text_metrics__deps: ['$bcText'],
  bc_text_metrics: function(font, out) {
    var c = bcText.withFont(font);
    // The font's own box does not depend on the text; only a browser without
    // it measures an ideograph too (which makes it look for a fallback font).
    var m = c.measureText('Hg');
    if (m.fontBoundingBoxAscent === undefined) m = c.measureText('Hg\u6F22');
    var ascent = m.fontBoundingBoxAscent !== undefined ? m.fontBoundingBoxAscent : m.actualBoundingBoxAscent;
    var descent = m.fontBoundingBoxDescent !== undefined ? m.fontBoundingBoxDescent : m.actualBoundingBoxDescent;
    HEAP32[out >> 2] = Math.ceil(ascent);
    HEAP32[(out >> 2) + 1] = Math.ceil(descent);
  },
  bc_text_width__deps: ['$bcText'],
  bc_text_width: function(font, text, length) {
    return Math.ceil(bcText.withFont(font).measureText(UTF8ToString(text, length)).width);
  },
  // Draws the line in white at (0, ascent) of a width x height block and
  // copies the block's pixels as they are (RGBA bytes, the line's coverage
  // in A) into `pixels`, rows `pitch` bytes apart. The copy is the heap's
  // own: a loop over the pixels here would run in the script's interpreter
  // the first times, and the program's compiled code takes the bytes from
  // there.
  bc_text_draw__deps: ['$bcText'],
  bc_text_draw: function(font, text, length, width, height, ascent, pixels, pitch) {
    var c = bcText.withFont(font);
    var canvas = c.canvas;
    if (canvas.width < width || canvas.height < height) {
      // A new size resets the context's state, its font too.
      canvas.width = Math.max(canvas.width, width);
      canvas.height = Math.max(canvas.height, height);
      c.font = bcText.font;
    }
    c.clearRect(0, 0, width, height);
    c.fillStyle = '#fff';
    c.textBaseline = 'alphabetic';
    c.fillText(UTF8ToString(text, length), 0, ascent);
    var block = c.getImageData(0, 0, width, height).data;
    var heap = HEAPU8;
    var rowBytes = width * 4;
    if (pitch === rowBytes) {
      heap.set(block, pixels);
    } else {
      for (var row = 0; row < height; row++)
        heap.set(block.subarray(row * rowBytes, (row + 1) * rowBytes), pixels + row * pitch);
    }
  },
});

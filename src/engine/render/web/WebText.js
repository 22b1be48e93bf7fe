// The browser's side of text (see WebText.h): the phone's own fonts, which
// cover every script it shows (Cyrillic, Latin, kana and kanji) without
// downloading a font, measured and drawn on one 2D canvas.

mergeInto(LibraryManager.library, {
  $WebText: {
    canvas: null,
    context: null,
    // The families of each eFont, best first; the browser falls back per
    // character, as it does for the page's own text.
    families: [
      '"Noto Sans", "DejaVu Sans", Roboto, "Segoe UI", system-ui, sans-serif',
      '"Noto Sans", "DejaVu Sans", Roboto, "Segoe UI", system-ui, sans-serif',
      '"Noto Sans CJK JP", "Noto Sans JP", "Hiragino Sans", "Yu Gothic", "Noto Sans", sans-serif',
      '"Noto Sans CJK JP", "Noto Sans JP", "Hiragino Sans", "Yu Gothic", "Noto Sans", sans-serif',
    ],
    get: function(width, height) {
      if (!WebText.context) {
        WebText.canvas = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(1, 1)
                                                                : document.createElement('canvas');
        WebText.context = WebText.canvas.getContext('2d', {willReadFrequently: true});
      }
      if (width && (WebText.canvas.width < width || WebText.canvas.height < height)) {
        WebText.canvas.width = Math.max(WebText.canvas.width, width);
        WebText.canvas.height = Math.max(WebText.canvas.height, height);
      }
      return WebText.context;
    },
    setFont: function(ctx, font, pixelSize) {
      var bold = font === 1 || font === 3;
      ctx.font = (bold ? '700 ' : '400 ') + pixelSize + 'px ' + (WebText.families[font] || WebText.families[0]);
      ctx.textBaseline = 'alphabetic';
      ctx.textAlign = 'left';
    },
    metrics: function(font, pixelSize) {
      var ctx = WebText.get();
      if (!ctx) return {ascent: pixelSize, height: pixelSize, skip: pixelSize};
      WebText.setFont(ctx, font, pixelSize);
      var m = ctx.measureText('Hgjÿ漢');
      var ascent = Math.ceil(m.fontBoundingBoxAscent || m.actualBoundingBoxAscent || pixelSize * 0.8);
      var descent = Math.ceil(m.fontBoundingBoxDescent || m.actualBoundingBoxDescent || pixelSize * 0.2);
      return {ascent: ascent, height: ascent + descent, skip: Math.max(1, ascent + descent)};
    },
  },

  bc_text_measure__deps: ['$WebText'],
  bc_text_measure: function(font, pixelSize, text) {
    var ctx = WebText.get();
    if (!ctx) return 0;
    WebText.setFont(ctx, font, pixelSize);
    return Math.ceil(ctx.measureText(UTF8ToString(text)).width);
  },

  bc_text_metrics__deps: ['$WebText'],
  bc_text_metrics: function(font, pixelSize, height, lineSkip) {
    var m = WebText.metrics(font, pixelSize);
    HEAP32[height >> 2] = m.height;
    HEAP32[lineSkip >> 2] = m.skip;
  },

  bc_text_raster__deps: ['$WebText'],
  bc_text_raster: function(font, pixelSize, lines, width, height, lineSkip, column, out) {
    var ctx = WebText.get(width, height);
    if (!ctx) return 0;
    var m = WebText.metrics(font, pixelSize);
    ctx.clearRect(0, 0, width, height);
    WebText.setFont(ctx, font, pixelSize);
    ctx.fillStyle = '#ffffff';
    UTF8ToString(lines).split('\n').forEach(function(line, i) {
      if (!line) return;
      var w = ctx.measureText(line).width;
      var x = column === 0 ? 0 : column === 1 ? (width - w) / 2 : width - w;
      ctx.fillText(line, Math.round(x), i * lineSkip + m.ascent);
    });
    var pixels = ctx.getImageData(0, 0, width, height).data;
    HEAPU8.set(pixels, out);
    return 1;
  },
});

// Runs before the program, on the page and in its workers: log lines go to
// the console as information (browser tests wait for them there); on the
// page, the canvas is the page's.
Module['print'] = function(text) { console.log(text); };
Module['printErr'] = function(text) { console.log(text); };
if (typeof document !== 'undefined') Module['canvas'] = document.getElementById('canvas');

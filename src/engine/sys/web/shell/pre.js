// Runs before the program: log lines go to the console as information
// (browser tests wait for them there), the canvas is the page's.
Module['print'] = function(text) { console.log(text); };
Module['printErr'] = function(text) { console.log(text); };
Module['canvas'] = document.getElementById('canvas');

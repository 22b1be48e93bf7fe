// Keeps each library non-empty while its folders fill up.

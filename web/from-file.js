// SPDX-License-Identifier: MIT
// A classic script, so that it runs where the page's modules cannot: opened
// from disk (file://), browsers refuse to load JavaScript modules, and the
// page would show dashes and nothing else. Say how to serve it instead.
(function () {
  var banner = document.getElementById('load-error');
  function tell() {
    banner.textContent = 'This page loads its code as JavaScript modules, which browsers do ' +
      'not load from a file opened from disk. Serve this directory over HTTP and open it from ' +
      'there: node web/serve.mjs in the zelquant sources (http://127.0.0.1:8080/), or ' +
      'python3 -m http.server in this directory (http://localhost:8000/).';
    banner.hidden = false;
  }
  if (location.protocol === 'file:') {
    tell();
    return;
  }
  // Served, but the module did not load (blocked, missing, a syntax error).
  var app = document.querySelector('script[type="module"][src="app.mjs"]');
  if (app) {
    app.addEventListener('error', function () {
      banner.textContent = 'Could not load the page\'s code (app.mjs). Serve the built page ' +
        'directory as it is, for example with node web/serve.mjs.';
      banner.hidden = false;
    });
  }
})();

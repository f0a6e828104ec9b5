// zelquant for CommonJS: require('zelquant').load() and loadArrays() give
// promises, as the ES module's do, and load the ES module for Node.js on
// their first call (a dynamic import works from CommonJS in every Node.js
// since 12).
//
//   const { load } = require('zelquant');
//   load().then((zq) => console.log(zq.bsc(100, 100, 1, 0.05, 0.2)));
'use strict';

/** @type {typeof import('./zelquant-node.mjs').load} */
function load(source) {
  return import('./zelquant-node.mjs').then((zelquant) => zelquant.load(source));
}

/** @type {typeof import('./zelquant-node.mjs').loadArrays} */
function loadArrays(source) {
  return import('./zelquant-node.mjs').then((zelquant) => zelquant.loadArrays(source));
}

module.exports = { load, loadArrays };

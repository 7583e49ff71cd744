// Bundles the player client into the files the server embeds:
// client.htm, poker.min.js (defines the page's start function `poker`),
// poker.min.css, jquery.min.js and manifest.json.
import * as esbuild from 'esbuild';
import { buildApp } from '../shared/build.mjs';

await buildApp(esbuild, {
  script: 'poker.min.js',
  style: 'poker.min.css',
  styleSource: 'src/styles/poker.css',
  page: 'client.htm',
});

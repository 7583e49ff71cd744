// Bundles the admin console into the files the server embeds:
// admin.htm, admin.min.js (defines the page's start function `admin`),
// admin.min.css, jquery.min.js and manifest.json.
import * as esbuild from 'esbuild';
import { buildApp } from '../shared/build.mjs';

await buildApp(esbuild, {
  script: 'admin.min.js',
  style: 'admin.min.css',
  styleSource: 'src/styles/admin.css',
  page: 'admin.htm',
});

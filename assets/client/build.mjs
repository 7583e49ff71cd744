// Bundles the player client into the files the server embeds:
// client.htm, poker.min.js (defines the page's start function `poker`),
// poker.min.css, jquery.min.js and manifest.json.
import * as esbuild from 'esbuild';
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

const outIndex = process.argv.indexOf('--out');
const out = outIndex > 0 ? process.argv[outIndex + 1] : 'dist';
await mkdir(out, { recursive: true });

const common = { bundle: true, minify: true, logLevel: 'warning', charset: 'utf8', legalComments: 'eof' };
await esbuild.build({
  ...common,
  entryPoints: ['src/main.tsx'],
  outfile: join(out, 'poker.min.js'),
  format: 'iife',
  target: ['es2020'],
  jsx: 'automatic',
  jsxImportSource: 'preact',
});
// Images are the server's routes, not files to bundle.
await esbuild.build({ ...common, external: ['Image?*', 'AdminImage?*'], entryPoints: ['src/styles/poker.css'], outfile: join(out, 'poker.min.css') });

await copyFile('node_modules/jquery/dist/jquery.min.js', join(out, 'jquery.min.js'));
await copyFile('src/client.htm', join(out, 'client.htm'));
// Re-serialised so a syntax error in the manifest fails the build.
const manifest = JSON.parse(await readFile('src/manifest.json', 'utf8'));
await writeFile(join(out, 'manifest.json'), JSON.stringify(manifest));

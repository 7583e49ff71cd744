// Bundles one of the browser apps into the files the server embeds: the page
// fragment, the script (defining the page's start function), the style sheet,
// the page's jQuery file and the web manifest. Each app's build.mjs calls it
// with its own esbuild, so packages resolve from the app's node_modules.

import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';

/**
 * esbuild: the app's esbuild module. script, style and page name the output
 * files; the sources are src/main.tsx, styleSource and src/<page>.
 */
export async function buildApp(esbuild, { script, style, styleSource, page }) {
  const outIndex = process.argv.indexOf('--out');
  const out = outIndex > 0 ? process.argv[outIndex + 1] : 'dist';
  await mkdir(out, { recursive: true });

  // The shared folder has no node_modules of its own.
  const nodePaths = [resolve('node_modules')];
  const common = { bundle: true, minify: true, logLevel: 'warning', charset: 'utf8', legalComments: 'eof', nodePaths };
  await esbuild.build({
    ...common,
    entryPoints: ['src/main.tsx'],
    outfile: join(out, script),
    format: 'iife',
    target: ['es2020'],
    jsx: 'automatic',
    jsxImportSource: 'preact',
  });
  // Images are the server's routes, not files to bundle.
  await esbuild.build({ ...common, external: ['Image?*', 'AdminImage?*'], entryPoints: [styleSource], outfile: join(out, style) });

  await copyFile('node_modules/jquery/dist/jquery.min.js', join(out, 'jquery.min.js'));
  await copyFile(join('src', page), join(out, page));
  // Re-serialised so a syntax error in the manifest fails the build.
  const manifest = JSON.parse(await readFile('src/manifest.json', 'utf8'));
  await writeFile(join(out, 'manifest.json'), JSON.stringify(manifest));
}

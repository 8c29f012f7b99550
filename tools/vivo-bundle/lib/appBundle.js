// The esbuild step that turns an app's source folder into the app folder's
// Resources/main.jsbundle and its source map.
import { mkdirSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';

export const BUNDLE_NAME = 'main.jsbundle';

// The host runs the bundle as one plain script: no module loader, and the
// host's globals (NativeModules, mountView, ...) stay free names.
export function appBuildOptions(source) {
  return {
    absWorkingDir: source.root,
    entryPoints: [source.entry],
    bundle: true,
    format: 'iife',
    platform: 'neutral',
    // Packages name their entry in "module" or "main"; neutral looks at neither.
    mainFields: ['module', 'main'],
    // The oldest engine an app runs on understands ES2022.
    target: 'es2022',
    // Written by us beside the bundle; placed inside the source folder so the
    // map names sources relative to it ("index.ts", "lib/save.js").
    outfile: path.join(source.root, BUNDLE_NAME),
    write: false,
    sourcemap: 'linked',
    sourcesContent: true,
    logLevel: 'warning',
  };
}

// Whole files or nothing: a running app may read them at any moment.
function writeAtomically(file, contents) {
  const partial = `${file}.partial-${process.pid}`;
  writeFileSync(partial, contents);
  renameSync(partial, file);
}

export function writeAppOutputs(outputFiles, source, appFolder) {
  const resources = path.join(path.resolve(appFolder), 'Resources');
  mkdirSync(resources, { recursive: true });
  for (const output of outputFiles) {
    writeAtomically(path.join(resources, path.basename(output.path)), output.contents);
  }
  writeAtomically(path.join(resources, 'app.json'), source.manifest);
  return path.join(resources, BUNDLE_NAME);
}

// `vivo-bundle --watch`: one esbuild context kept alive, rebuilt whenever a
// file of the source folder changes. Each build's outcome is one JSON line on
// stdout, for the app that runs the bundle:
//   {"event":"built","ms":12}
//   {"event":"failed","errors":[{"text","file","line","column","lineText"}]}
import path from 'node:path';
import * as esbuild from 'esbuild';

import { appBuildOptions, writeAppOutputs } from './appBundle.js';
import { watchFolder } from './folderWatch.js';

// Editors save in several writes and renames: the build waits for the burst
// to settle instead of reading a half-written file.
const SETTLE_MS = 10;

function report(message) {
  process.stdout.write(`${JSON.stringify(message)}\n`);
}

function errorRecords(errors, root) {
  return errors.map((error) => ({
    text: error.text,
    file: error.location ? path.relative(root, path.resolve(root, error.location.file)) : null,
    line: error.location ? error.location.line : null,
    // esbuild counts columns from 0; authors and editors from 1.
    column: error.location ? error.location.column + 1 : null,
    lineText: error.location ? error.location.lineText : null,
  }));
}

export async function watchBuild(source, appFolder) {
  const context = await esbuild.context({ ...appBuildOptions(source), logLevel: 'silent' });
  let building = false;
  let changedDuringBuild = false;
  let settle = null;

  const build = async () => {
    building = true;
    changedDuringBuild = false;
    const started = performance.now();
    try {
      const result = await context.rebuild();
      writeAppOutputs(result.outputFiles, source, appFolder);
      report({ event: 'built', ms: Math.round(performance.now() - started) });
    } catch (error) {
      if (!Array.isArray(error.errors)) throw error;
      report({ event: 'failed', errors: errorRecords(error.errors, source.root) });
    }
    building = false;
    if (changedDuringBuild) schedule();
  };
  const schedule = () => {
    if (building) {
      changedDuringBuild = true;
      return;
    }
    clearTimeout(settle);
    settle = setTimeout(build, SETTLE_MS);
  };

  const stopWatching = watchFolder(source.root, schedule);
  // The app owns this process: when it goes, its end of stdin closes.
  process.stdin.on('end', async () => {
    stopWatching();
    await context.dispose();
    process.exit(0);
  });
  process.stdin.resume();
  await build();
}

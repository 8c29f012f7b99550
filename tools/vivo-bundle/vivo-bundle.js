#!/usr/bin/env node
// vivo-bundle [--watch] SOURCE_FOLDER APP_FOLDER: bundles the app's source
// folder into APP_FOLDER/Resources (main.jsbundle, main.jsbundle.map,
// app.json); with --watch, again after every change (see lib/watchBuild.js).
import * as esbuild from 'esbuild';

import { appBuildOptions, writeAppOutputs } from './lib/appBundle.js';
import { AppSourceError, readAppSource } from './lib/appSource.js';
import { watchBuild } from './lib/watchBuild.js';

const USAGE = 'usage: vivo-bundle [--watch] SOURCE_FOLDER APP_FOLDER';

async function main(args) {
  if (args.length === 1 && (args[0] === '--help' || args[0] === '-h')) {
    console.log(USAGE);
    return 0;
  }
  const watching = args[0] === '--watch';
  if (watching) args = args.slice(1);
  if (args.length !== 2) {
    console.error(USAGE);
    return 2;
  }
  const [sourceFolder, appFolder] = args;
  let source;
  try {
    source = readAppSource(sourceFolder);
  } catch (error) {
    if (!(error instanceof AppSourceError)) throw error;
    console.error(`vivo-bundle: ${error.message}`);
    return 1;
  }
  if (watching) {
    await watchBuild(source, appFolder);
    return 0;
  }
  let result;
  try {
    result = await esbuild.build(appBuildOptions(source));
  } catch (error) {
    // esbuild has printed the errors with their file, line and column.
    if (Array.isArray(error.errors)) return 1;
    throw error;
  }
  writeAppOutputs(result.outputFiles, source, appFolder);
  return 0;
}

process.exitCode = await main(process.argv.slice(2));

// An app's source folder: app.json, one entry (index.ts or index.js), the
// modules it imports and node_modules/.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

export const ENTRY_NAMES = ['index.ts', 'index.js'];

export class AppSourceError extends Error {}

export function readAppSource(folder) {
  const root = path.resolve(folder);
  if (!existsSync(root)) throw new AppSourceError(`no source folder ${root}`);
  const entries = ENTRY_NAMES.filter((name) => existsSync(path.join(root, name)));
  if (entries.length === 0) {
    throw new AppSourceError(`${root} holds no entry: add ${ENTRY_NAMES.join(' or ')}`);
  }
  if (entries.length > 1) {
    throw new AppSourceError(`${root} holds both ${entries.join(' and ')}: keep one entry`);
  }
  const manifestPath = path.join(root, 'app.json');
  if (!existsSync(manifestPath)) throw new AppSourceError(`${root} holds no app.json`);
  // Caught here rather than when the app starts and cannot name the file.
  const manifest = readFileSync(manifestPath, 'utf8');
  let parsed;
  try {
    parsed = JSON.parse(manifest);
  } catch (error) {
    throw new AppSourceError(`${manifestPath}: ${error.message}`);
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) {
    throw new AppSourceError(`${manifestPath}: not a JSON object`);
  }
  return { root, entry: path.join(root, entries[0]), manifest };
}

// Watches a source folder and everything below it through the system's
// file events (inotify on Linux), one watch per folder: a watch on a folder
// sees files replaced by rename, as editors save them. Packages under
// node_modules/ are watched at their top folder only: a tree of them can
// outgrow the system's watch limit.
import { readdirSync, watch } from 'node:fs';
import path from 'node:path';

function foldersBelow(root) {
  const folders = [root];
  for (let index = 0; index < folders.length; index++) {
    const folder = folders[index];
    if (path.basename(path.dirname(folder)) === 'node_modules') continue;
    let entries;
    try {
      entries = readdirSync(folder, { withFileTypes: true });
    } catch {
      continue; // gone since it was listed
    }
    for (const entry of entries) {
      if (entry.isDirectory()) folders.push(path.join(folder, entry.name));
    }
  }
  return folders;
}

// Calls `changed` after any change below `root`; answers a function that stops.
export function watchFolder(root, changed) {
  const watchers = new Map();
  const update = () => {
    const now = new Set(foldersBelow(root));
    for (const [folder, watcher] of watchers) {
      if (!now.has(folder)) {
        watcher.close();
        watchers.delete(folder);
      }
    }
    for (const folder of now) {
      if (watchers.has(folder)) continue;
      try {
        const watcher = watch(folder, () => {
          update();
          changed();
        });
        watcher.on('error', () => {
          watcher.close();
          watchers.delete(folder);
        });
        watchers.set(folder, watcher);
      } catch {
        // gone since it was listed
      }
    }
  };
  update();
  return () => {
    for (const watcher of watchers.values()) watcher.close();
    watchers.clear();
  };
}

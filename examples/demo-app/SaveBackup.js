// Save backup: every save the game writes is kept as a version in a backup
// folder (the last KEEP_VERSIONS per slot, and every conflict version), with
// its size, modification time, SHA-256 and the device that made it in the
// key-value store. SaveSync sends and fetches versions through it.
import { bytesOfBase64 } from "./Base64.js";

const KEEP_VERSIONS = 10;
// A save of this game format is a few kilobytes; a file far beyond that
// is not one, and reading it would only cost the app its memory.
export const MAX_SAVE_BYTES = 16 * 1024 * 1024;

// Slot names come from the save folder ("Save01.lsd"); game names from the
// game folder's name. Neither may steer a path or a URL elsewhere.
export function isPlainName(name) {
    return typeof name === "string" && /^[A-Za-z0-9._ -]+$/.test(name) && name !== "." && name !== "..";
}

export class SaveBackup {
    // `game` names the backup folder and the store keys; `device` names this
    // device in the versions it makes.
    constructor({ game, device, log, now }) {
        if (!isPlainName(game)) {
            throw new Error("cannot back up saves of a game named " + JSON.stringify(game));
        }
        this.fs = NativeModules.FileSystem;
        this.store = NativeModules.KeyValueStore;
        this.crypto = NativeModules.Crypto;
        this.game = game;
        this.folder = this.fs.documentDirectory + "/backups/" + game;
        this.device = device || "this device";
        this.log = log || ((line) => console.log(line));
        this.now = now || (() => Date.now());
        // Saves run one at a time, in order.
        this.saving = Promise.resolve();
    }

    versionsKey(slot) {
        return "saveBackup.versions." + this.game + "/" + slot;
    }

    async versions(slot) {
        const stored = await this.store.getItem(this.versionsKey(slot));
        return stored === null ? [] : JSON.parse(stored);
    }

    // Backs up the save of one save event; resolves with the new version,
    // or null when the file equals the slot's latest version.
    onSave(save) {
        const result = this.saving.then(() => this.backUp(save.slot, save.path));
        this.saving = result.catch(() => {});
        return result;
    }

    async backUp(slot, path) {
        if (!isPlainName(slot)) {
            throw new Error("not a save slot: " + JSON.stringify(slot));
        }
        const info = await this.fs.getInfo(path);
        const tooLarge = new Error(slot + " is larger than " + MAX_SAVE_BYTES + " bytes: not backed up");
        if (info.size > MAX_SAVE_BYTES) {
            throw tooLarge;
        }
        const bytes = await this.fs.readBase64(path);
        // It may have grown since it was measured.
        if (bytes.length > Math.ceil(MAX_SAVE_BYTES / 3) * 4) {
            throw tooLarge;
        }
        const sha256 = await this.crypto.digest("SHA-256", bytes, "base64");
        const versions = await this.versions(slot);
        const latest = versions[versions.length - 1];
        if (latest && latest.sha256 === sha256) {
            this.log("backup: " + slot + " unchanged");
            return null;
        }
        return this.addVersion(slot, bytes, {
            sha256: sha256,
            modifiedAtMs: Math.round(info.modificationTime * 1000),
            device: this.device,
        });
    }

    // The kept version of `slot` with this digest, if any.
    async versionOf(slot, sha256) {
        return (await this.versions(slot)).find((version) => version.sha256 === sha256);
    }

    // Keeps `bytes` (base64) as the next version of `slot`; `about` gives its
    // sha256, modifiedAtMs and device, and for a version that lost a conflict
    // here, `conflictWith` (the version kept in the slot). Conflict versions
    // are never dropped: keeping them was nobody's choice.
    async addVersion(slot, bytes, about) {
        if (!isPlainName(slot)) {
            throw new Error("not a save slot: " + JSON.stringify(slot));
        }
        const versions = await this.versions(slot);
        const id = versions.length > 0 ? versions[versions.length - 1].id + 1 : 1;
        const file = this.folder + "/" + slot + "/" + id + ".lsd";
        await this.fs.makeDirectory(this.folder + "/" + slot);
        await this.fs.writeBase64(file, bytes);
        const version = {
            id: id,
            file: file,
            size: bytesOfBase64(bytes).length,
            modifiedAtMs: about.modifiedAtMs,
            sha256: about.sha256,
            device: about.device,
            backedUpAtMs: this.now(),
        };
        if (about.conflictWith) {
            version.conflictWith = about.conflictWith;
        }
        versions.push(version);
        const ordinary = versions.filter((kept) => !kept.conflictWith);
        const dropped = ordinary.slice(0, Math.max(ordinary.length - KEEP_VERSIONS, 0));
        await this.store.setItem(this.versionsKey(slot),
                                 JSON.stringify(versions.filter((kept) => !dropped.includes(kept))));
        for (const old of dropped) {
            await this.fs.delete(old.file);
        }
        this.log("backup: " + slot + " version " + id + (about.conflictWith ? " (conflict)" : "") + " (" +
                 version.size + " bytes, sha256 " + about.sha256 + ")");
        return version;
    }

    // The slots that have versions.
    async slots() {
        const names = await this.fs.list(this.folder).catch(() => []);
        return names.filter(isPlainName);
    }

    // Puts version `id` of `slot` (the latest when id is missing) back into
    // the save folder. Refused while a game runs: it would not see it.
    async restore(slot, saveFolder, id) {
        const status = await NativeModules.VivoZizEzererevModule.getStatus();
        if (/(?:^|\s)running=1\b/.test(status)) {
            throw new Error("stop the game before restoring a save");
        }
        const versions = await this.versions(slot);
        const version = id === undefined ? versions[versions.length - 1] : versions.find((v) => v.id === id);
        if (version === undefined) {
            throw new Error("no backup of " + slot + (id === undefined ? "" : " version " + id));
        }
        await this.fs.makeDirectory(saveFolder);
        await this.fs.writeBase64(saveFolder + "/" + slot, await this.fs.readBase64(version.file));
        this.log("backup: restored " + slot + " version " + version.id);
        return version;
    }

    // Zips the whole backup folder into `zipPath`.
    async exportTo(zipPath) {
        await this.fs.makeDirectory(this.folder);
        await NativeModules.ZipArchive.zip(this.folder, zipPath);
        this.log("backup: exported to " + zipPath);
        return zipPath;
    }
}

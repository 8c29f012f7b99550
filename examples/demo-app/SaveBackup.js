// Save backup: every save the game writes is kept as a version in a backup
// folder (the last KEEP_VERSIONS per slot), with its size, modification time
// and SHA-256 in the key-value store. With a sync URL each new version is
// uploaded as PUT URL/<slot>/<digest>; uploads still owed are kept in the
// store, so they survive the app being closed and are sent at the next launch.

const KEEP_VERSIONS = 10;
const FIRST_RETRY_MS = 1000;
const LAST_RETRY_MS = 5 * 60 * 1000;
const UPLOAD_TIMEOUT_MS = 30000;
const PENDING_KEY = "saveBackup.pendingUploads";
// A save of this game format is a few kilobytes; a file far beyond that
// is not one, and reading it would only cost the app its memory.
const MAX_SAVE_BYTES = 16 * 1024 * 1024;

const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

function bytesOfBase64(text) {
    const clean = text.replace(/=+$/, "");
    const bytes = new Uint8Array(Math.floor((clean.length * 3) / 4));
    let bits = 0;
    let value = 0;
    let at = 0;
    for (const char of clean) {
        const digit = BASE64.indexOf(char);
        if (digit < 0) {
            throw new Error("not base64: " + char);
        }
        value = (value << 6) | digit;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes[at++] = (value >> bits) & 0xff;
        }
    }
    return bytes;
}

// Slot names come from the save folder ("Save01.lsd"); game names from the
// game folder's name. Neither may steer a path or a URL elsewhere.
function isPlainName(name) {
    return typeof name === "string" && /^[A-Za-z0-9._ -]+$/.test(name) && name !== "." && name !== "..";
}

function retryDelayMs(attempts) {
    return Math.min(FIRST_RETRY_MS * 2 ** Math.max(attempts - 1, 0), LAST_RETRY_MS);
}

export class SaveBackup {
    // `game` names the backup folder and the store keys; `syncUrl` may be
    // empty.
    constructor({ game, syncUrl, log, now }) {
        if (!isPlainName(game)) {
            throw new Error("cannot back up saves of a game named " + JSON.stringify(game));
        }
        this.fs = NativeModules.FileSystem;
        this.store = NativeModules.KeyValueStore;
        this.crypto = NativeModules.Crypto;
        this.game = game;
        this.folder = this.fs.documentDirectory + "/backups/" + game;
        this.syncUrl = (syncUrl || "").replace(/\/+$/, "");
        this.log = log || ((line) => console.log(line));
        this.now = now || (() => Date.now());
        // Saves and uploads each run one at a time, in order.
        this.saving = Promise.resolve();
        this.uploading = null;
        this.uploadWanted = false;
        this.retryTimer = null;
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
        const id = latest ? latest.id + 1 : 1;
        const file = this.folder + "/" + slot + "/" + id + ".lsd";
        await this.fs.makeDirectory(this.folder + "/" + slot);
        await this.fs.writeBase64(file, bytes);
        const version = {
            id: id,
            file: file,
            size: bytesOfBase64(bytes).length,
            modifiedAtMs: Math.round(info.modificationTime * 1000),
            sha256: sha256,
            backedUpAtMs: this.now(),
        };
        versions.push(version);
        const dropped = versions.splice(0, Math.max(versions.length - KEEP_VERSIONS, 0));
        await this.store.setItem(this.versionsKey(slot), JSON.stringify(versions));
        for (const old of dropped) {
            await this.fs.delete(old.file);
        }
        this.log("backup: " + slot + " version " + id + " (" + version.size + " bytes, sha256 " + sha256 + ")");
        if (this.syncUrl) {
            await this.queueUpload({ slot: slot, sha256: sha256, file: file, attempts: 0, dueAtMs: 0 });
        }
        return version;
    }

    async pendingUploads() {
        const stored = await this.store.getItem(PENDING_KEY);
        return stored === null ? [] : JSON.parse(stored);
    }

    async queueUpload(upload) {
        const pending = await this.pendingUploads();
        pending.push(upload);
        await this.store.setItem(PENDING_KEY, JSON.stringify(pending));
        this.sendPendingUploads();
    }

    // Sends what is owed, oldest first; safe to call at any time. Resolves
    // once nothing is due (failed uploads wait for their retry).
    sendPendingUploads() {
        if (!this.syncUrl) {
            return Promise.resolve();
        }
        this.uploadWanted = true;
        if (this.uploading === null) {
            this.uploading = (async () => {
                try {
                    while (this.uploadWanted) {
                        this.uploadWanted = false;
                        await this.uploadDue();
                    }
                } catch (error) {
                    this.log("sync: stopped (" + error.message + "), will resume at the next save or launch");
                } finally {
                    // In the same turn as the last check: a call from now on starts anew.
                    this.uploading = null;
                }
            })();
        }
        return this.uploading;
    }

    // At launch everything owed is due at once: the wait before a retry
    // was for a peer that may be back by now.
    async resumeUploads() {
        const pending = await this.pendingUploads();
        if (pending.length > 0) {
            this.log("sync: " + pending.length + " upload(s) owed from before");
            await this.store.setItem(PENDING_KEY, JSON.stringify(pending.map((upload) => ({ ...upload, dueAtMs: 0 }))));
        }
        return this.sendPendingUploads();
    }

    async uploadDue() {
        for (;;) {
            const pending = await this.pendingUploads();
            const due = pending.find((upload) => upload.dueAtMs <= this.now());
            if (due === undefined) {
                this.scheduleRetry(pending);
                return;
            }
            const sent = await this.upload(due);
            const after = await this.pendingUploads();
            const index = after.findIndex((upload) => upload.slot === due.slot && upload.sha256 === due.sha256);
            if (index >= 0) {
                if (sent) {
                    after.splice(index, 1);
                } else {
                    after[index].attempts += 1;
                    after[index].dueAtMs = this.now() + retryDelayMs(after[index].attempts);
                }
                await this.store.setItem(PENDING_KEY, JSON.stringify(after));
            }
        }
    }

    async upload(upload) {
        const url = this.syncUrl + "/" + encodeURIComponent(upload.slot) + "/" + upload.sha256;
        try {
            const info = await this.fs.getInfo(upload.file);
            if (!info.exists) {
                // Pruned before it could be sent: a newer version is owed instead.
                this.log("sync: " + upload.slot + " " + upload.sha256 + " no longer kept");
                return true;
            }
            const body = bytesOfBase64(await this.fs.readBase64(upload.file));
            const response = await fetch(url, { method: "PUT", body: body, timeout: UPLOAD_TIMEOUT_MS });
            if (response.ok) {
                this.log("sync: uploaded " + upload.slot + " " + upload.sha256);
                return true;
            }
            this.log("sync: " + url + " answered " + response.status + ", will retry");
        } catch (error) {
            this.log("sync: " + url + " failed (" + (error.code || "") + " " + error.message + "), will retry");
        }
        return false;
    }

    scheduleRetry(pending) {
        if (this.retryTimer !== null || pending.length === 0) {
            return;
        }
        const next = Math.min(...pending.map((upload) => upload.dueAtMs));
        this.retryTimer = setTimeout(() => {
            this.retryTimer = null;
            this.sendPendingUploads();
        }, Math.max(next - this.now(), 0));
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

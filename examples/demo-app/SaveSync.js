// Two-way save sync with a WebDAV folder. Below the folder, per game:
//   <game>/manifest.json             the heads of each slot
//   <game>/<slot>/<sha256>.lsd       every version sent, never overwritten
//   <game>/<slot>/.upload-<uuid>     a version on its way, until its MOVE
// A slot's heads are the versions no device has saved over yet; two heads
// are a conflict, and both stay. The manifest changes only with If-Match on
// the ETag read before, so devices syncing at once never drop each other's
// entries: a 412 means read again, merge again, write again.
import { bytesOfBase64 } from "./Base64.js";
import { isPlainName, MAX_SAVE_BYTES } from "./SaveBackup.js";
import { LoginRefused, WebDavFolder } from "./WebDavFolder.js";

const MANIFEST = "manifest.json";
const MAX_MANIFEST_CHARS = 1024 * 1024;
const MAX_DEVICE_NAME = 100;
// Refused manifest writes in a row before a pass gives up: each one means
// another device wrote in between, which cannot go on for long.
const WRITE_ATTEMPTS = 20;
// Apache gives a weak ETag during the second a file was written, and a weak
// ETag never matches If-Match: read again until it is strong.
const STRONG_ETAG_READS = 30;
const STRONG_ETAG_WAIT_MS = 100;
const FIRST_RETRY_MS = 1000;
const LAST_RETRY_MS = 5 * 60 * 1000;
const REQUEST_TIMEOUT_MS = 30000;
const SHA256 = /^[0-9a-f]{64}$/;
const CONDITIONAL_WRITES_CHECKED = "conditional writes work";

// A server that cannot guard its writes: syncing with it could lose saves.
class ServerUnfit extends Error {}

function delay(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

// Only names the game itself gives its saves are written locally: a server
// cannot make the app write over the game's own files.
export function isSaveSlot(name) {
    return isPlainName(name) && /^Save\d+\.lsd$/i.test(name);
}

// The heads the server's manifest names for each slot; whatever is
// malformed is left out.
function slotsOfManifest(text) {
    if (text.length > MAX_MANIFEST_CHARS) {
        throw new Error("the manifest is larger than " + MAX_MANIFEST_CHARS + " characters");
    }
    const parsed = JSON.parse(text);
    const slots = new Map();
    const listed = parsed !== null && typeof parsed === "object" && parsed.slots !== null &&
                           typeof parsed.slots === "object" ? parsed.slots : {};
    for (const [slot, record] of Object.entries(listed)) {
        if (!isSaveSlot(slot) || record === null || typeof record !== "object" || !Array.isArray(record.heads)) {
            continue;
        }
        const heads = record.heads
            .filter((head) => head !== null && typeof head === "object" && SHA256.test(head.sha256) &&
                              Number.isSafeInteger(head.size) && head.size >= 0 && head.size <= MAX_SAVE_BYTES)
            .map((head) => ({
                sha256: head.sha256,
                size: head.size,
                device: typeof head.device === "string" ? head.device.slice(0, MAX_DEVICE_NAME) : "unknown",
                savedAtMs: Number.isFinite(head.savedAtMs) ? head.savedAtMs : 0,
            }));
        if (heads.length > 0) {
            slots.set(slot, heads);
        }
    }
    return slots;
}

function headOf(version) {
    return { sha256: version.sha256, size: version.size, device: version.device, savedAtMs: version.modifiedAtMs };
}

export class SaveSync {
    // The name this device signs its versions with: $VIVO_SAVE_SYNC_DEVICE,
    // else one made up once and kept in the store.
    static async deviceName(env) {
        if (env.VIVO_SAVE_SYNC_DEVICE) {
            return env.VIVO_SAVE_SYNC_DEVICE.slice(0, MAX_DEVICE_NAME);
        }
        const store = NativeModules.KeyValueStore;
        let name = await store.getItem("saveSync.device");
        if (name === null) {
            name = "device-" + NativeModules.Crypto.randomUUID().slice(0, 8);
            await store.setItem("saveSync.device", name);
        }
        return name;
    }

    constructor({ backup, saveFolder, url, user, password, log }) {
        this.backup = backup;
        this.saveFolder = saveFolder;
        this.game = backup.game;
        this.dav = new WebDavFolder({ url: url, user: user, password: password, timeoutMs: REQUEST_TIMEOUT_MS });
        this.log = log || ((line) => console.log(line));
        this.fs = NativeModules.FileSystem;
        this.store = NativeModules.KeyValueStore;
        this.crypto = NativeModules.Crypto;
        this.stateKey = "saveSync.state." + this.game + " " + this.dav.url;
        this.checkedKey = "saveSync.checked " + this.dav.url;
        // Why sync is off for this launch, once the server proved unfit.
        this.off = null;
        this.loginRefusedSaid = false;
        this.running = Promise.resolve();
        this.failures = 0;
        this.retryTimer = null;
    }

    // One pass, after those already asked for. Before play the server's news
    // go into the save folder; during play the running game owns its slots,
    // so news wait for the next launch while this device's saves are sent.
    // Resolves true when everything owed was sent.
    sync({ beforePlay = false } = {}) {
        const pass = this.running.then(() => this.pass(beforePlay));
        this.running = pass.catch(() => {});
        return pass;
    }

    async pass(beforePlay) {
        if (this.off !== null) {
            return false;
        }
        try {
            await this.checkServer();
            for (let attempt = 0; attempt < WRITE_ATTEMPTS; ++attempt) {
                if (await this.tryPass(beforePlay)) {
                    this.failures = 0;
                    return true;
                }
            }
            throw new Error("the manifest changed under " + WRITE_ATTEMPTS + " writes in a row");
        } catch (error) {
            if (error instanceof ServerUnfit) {
                this.off = error.message;
                this.log("sync: off: " + error.message);
                return false;
            }
            if (error instanceof LoginRefused) {
                if (!this.loginRefusedSaid) {
                    this.log("sync: " + error.message + "; saves stay on this device and are sent once it is accepted");
                    this.loginRefusedSaid = true;
                }
            } else {
                this.log("sync: stopped (" + (error.code ? error.code + " " : "") + error.message +
                         "), what is owed is sent later");
            }
            this.scheduleRetry();
            return false;
        }
    }

    scheduleRetry() {
        if (this.retryTimer !== null) {
            return;
        }
        ++this.failures;
        const wait = Math.min(FIRST_RETRY_MS * 2 ** (this.failures - 1), LAST_RETRY_MS);
        this.retryTimer = setTimeout(() => {
            this.retryTimer = null;
            this.sync();
        }, wait);
    }

    // Once per server: a write with an If-Match that cannot match, and a
    // create over a file that is there, must both be refused. A server that
    // does either anyway would let one device overwrite another's manifest.
    async checkServer() {
        if ((await this.store.getItem(this.checkedKey)) === CONDITIONAL_WRITES_CHECKED) {
            return;
        }
        // A name of its own: devices checking at once must not meet here.
        const probe = [this.game, ".sync-probe-" + this.crypto.randomUUID()];
        await this.dav.makeFolders([this.game]);
        const created = await this.dav.request("PUT", probe, { body: "probe" });
        if (!created.ok) {
            throw new Error("PUT " + this.dav.urlOf(probe) + " answered " + created.status);
        }
        for (const [name, value] of [["If-Match", '"no-such-version"'], ["If-None-Match", "*"]]) {
            const answer = await this.dav.request("PUT", probe, { headers: [[name, value]], body: "probe" });
            if (answer.status !== 412) {
                throw new ServerUnfit(this.dav.url + " ignores " + name + " (a write that had to be refused got " +
                                      answer.status + "), so devices could overwrite each other's saves unseen");
            }
        }
        await this.dav.request("DELETE", probe);
        await this.store.setItem(this.checkedKey, CONDITIONAL_WRITES_CHECKED);
    }

    async loadState() {
        const stored = await this.store.getItem(this.stateKey);
        const state = stored === null ? {} : JSON.parse(stored);
        return { base: state.base || {}, seen: state.seen || {}, etag: state.etag || null, slots: state.slots || {} };
    }

    // The manifest and its strong ETag; unchanged since the last pass, it
    // costs one request answered 304 without a body.
    async readManifest(state) {
        const names = [this.game, MANIFEST];
        for (let read = 0; read < STRONG_ETAG_READS; ++read) {
            const headers = state.etag === null ? [] : [["If-None-Match", state.etag]];
            const response = await this.dav.request("GET", names, { headers: headers });
            if (response.status === 304) {
                return { slots: new Map(Object.entries(state.slots)), etag: state.etag };
            }
            if (response.status === 404) {
                return { slots: new Map(), etag: null };
            }
            if (!response.ok) {
                throw new Error("GET " + this.dav.urlOf(names) + " answered " + response.status);
            }
            const etag = response.headers.get("etag");
            if (etag === null) {
                throw new ServerUnfit(this.dav.url + " sends no ETag, so a change of the manifest could not be " +
                                      "made conditional");
            }
            if (!etag.startsWith("W/")) {
                return { slots: slotsOfManifest(await response.text()), etag: etag };
            }
            await delay(STRONG_ETAG_WAIT_MS);
        }
        throw new Error("the manifest's ETag stayed weak through " + STRONG_ETAG_READS + " reads");
    }

    // True when done; false when another device changed the manifest first.
    async tryPass(beforePlay) {
        const state = await this.loadState();
        const { slots, etag } = await this.readManifest(state);
        const names = new Set([
            ...slots.keys(),
            ...(await this.backup.slots()).filter(isSaveSlot),
            ...(await this.fs.list(this.saveFolder).catch(() => [])).filter(isSaveSlot),
        ]);
        const next = new Map(slots);
        const base = { ...state.base };
        const seen = { ...state.seen };
        let changed = false;
        const sent = [];
        for (const slot of [...names].sort()) {
            const heads = slots.get(slot) || [];
            const known = new Set(seen[slot] || []);
            const local = await this.localVersion(slot);
            if (local === undefined) {
                continue;
            }
            const fresh = heads.filter((head) => !known.has(head.sha256) && head.sha256 !== local?.sha256);
            const localChanged = local !== null && local.sha256 !== base[slot];
            if (!localChanged && (fresh.length === 0 || !beforePlay)) {
                continue;
            }
            let kept = local;
            if (!localChanged && !heads.some((head) => head.sha256 === local?.sha256)) {
                // Saved over elsewhere: the newest head goes into the slot.
                const newest = fresh.reduce((a, b) => (b.savedAtMs > a.savedAtMs ? b : a));
                kept = await this.fetchVersion(slot, newest, null);
                await this.fs.makeDirectory(this.saveFolder);
                await this.fs.writeBase64(this.saveFolder + "/" + slot, await this.fs.readBase64(kept.file));
                this.log("sync: " + slot + " from " + newest.device + " put in place");
            } else if (localChanged) {
                const onServer = heads.some((head) => head.sha256 === local.sha256);
                if (!onServer) {
                    await this.upload(slot, local);
                    sent.push(slot + " " + local.sha256);
                }
                // Heads this device had seen are saved over (or restored
                // over); the others are news to it and stay.
                const others = heads.filter((head) => !known.has(head.sha256) && head.sha256 !== local.sha256);
                if (!onServer || others.length + 1 < heads.length) {
                    next.set(slot, [...others, headOf(local)]);
                    changed = true;
                }
            }
            for (const head of fresh) {
                if (head.sha256 !== kept.sha256) {
                    await this.fetchVersion(slot, head, { id: kept.id, ...headOf(kept) });
                    this.log("sync: conflict in " + slot + ": " + head.device + "'s version kept beside this one");
                }
            }
            base[slot] = kept.sha256;
            seen[slot] = [...new Set([...known, ...heads.map((head) => head.sha256), kept.sha256])];
        }
        let nextEtag = etag;
        if (changed) {
            if (!(await this.writeManifest(next, etag))) {
                return false;
            }
            // The ETag of what was just written is not known for sure.
            nextEtag = null;
        }
        // Said once the manifest names it: only then can another device see it.
        for (const version of sent) {
            this.log("sync: sent " + version);
        }
        await this.store.setItem(this.stateKey, JSON.stringify({
            base: base, seen: seen, etag: nextEtag, slots: Object.fromEntries(next),
        }));
        return true;
    }

    // The kept version of what is in the slot now (backed up if it is new),
    // null when the slot is empty, undefined when it cannot be synced.
    async localVersion(slot) {
        const path = this.saveFolder + "/" + slot;
        const info = await this.fs.getInfo(path);
        if (!info.exists) {
            return null;
        }
        if (info.size > MAX_SAVE_BYTES) {
            this.log("sync: " + slot + " is larger than " + MAX_SAVE_BYTES + " bytes: not synced");
            return undefined;
        }
        const sha256 = await this.crypto.digest("SHA-256", await this.fs.readBase64(path), "base64");
        return (await this.backup.versionOf(slot, sha256)) || (await this.backup.backUp(slot, path)) || undefined;
    }

    // Sends a version beside its final name, then moves it there, so the
    // server never shows part of one.
    async upload(slot, version) {
        const body = bytesOfBase64(await this.fs.readBase64(version.file));
        const partial = [this.game, slot, ".upload-" + this.crypto.randomUUID()];
        const put = () => this.dav.request("PUT", partial, {
            headers: [["If-None-Match", "*"], ["Content-Type", "application/octet-stream"]],
            body: body,
        });
        let sent = await put();
        if (sent.status === 404 || sent.status === 409) {
            await this.dav.makeFolders([this.game, slot]);
            sent = await put();
        }
        if (!sent.ok) {
            throw new Error("PUT " + this.dav.urlOf(partial) + " answered " + sent.status);
        }
        const moved = await this.dav.request("MOVE", partial, {
            headers: [["Destination", this.dav.urlOf([this.game, slot, version.sha256 + ".lsd"])], ["Overwrite", "F"]],
        });
        if (!moved.ok) {
            await this.dav.request("DELETE", partial);
            // 412: a version of this digest, so these very bytes, is there.
            if (moved.status !== 412) {
                throw new Error("MOVE " + this.dav.urlOf(partial) + " answered " + moved.status);
            }
        }
    }

    // The version `head` names, from the backups or else the server, whose
    // bytes must match its digest.
    async fetchVersion(slot, head, conflictWith) {
        const kept = await this.backup.versionOf(slot, head.sha256);
        if (kept) {
            return kept;
        }
        const landing = this.fs.cacheDirectory + "/sync-" + this.crypto.randomUUID();
        try {
            await this.dav.download([this.game, slot, head.sha256 + ".lsd"], landing, MAX_SAVE_BYTES);
            const bytes = await this.fs.readBase64(landing);
            if ((await this.crypto.digest("SHA-256", bytes, "base64")) !== head.sha256) {
                throw new Error("the server's " + slot + " " + head.sha256 + " holds other bytes");
            }
            return await this.backup.addVersion(slot, bytes, {
                sha256: head.sha256, modifiedAtMs: head.savedAtMs, device: head.device, conflictWith: conflictWith,
            });
        } finally {
            await this.fs.delete(landing).catch(() => {});
        }
    }

    // False when the manifest changed since it was read.
    async writeManifest(slots, etag) {
        const names = [this.game, MANIFEST];
        const body = JSON.stringify({
            format: 1,
            slots: Object.fromEntries([...slots].map(([slot, heads]) => [slot, { heads: heads }])),
        });
        const put = () => this.dav.request("PUT", names, {
            headers: [["Content-Type", "application/json"], etag === null ? ["If-None-Match", "*"] : ["If-Match", etag]],
            body: body,
        });
        let written = await put();
        if (written.status === 404 || written.status === 409) {
            await this.dav.makeFolders([this.game]);
            written = await put();
        }
        if (written.status === 412) {
            return false;
        }
        if (!written.ok) {
            throw new Error("PUT " + this.dav.urlOf(names) + " answered " + written.status);
        }
        return true;
    }
}

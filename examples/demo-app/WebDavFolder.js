// One folder on a WebDAV server, as the save sync uses it: every request
// carries the Basic login, names stay below the folder, and a refused login
// is an error of its own kind so the caller can say it once.
import { base64OfText } from "./Base64.js";

export class LoginRefused extends Error {}

export class WebDavFolder {
    constructor({ url, user, password, timeoutMs }) {
        this.url = url.replace(/\/+$/, "");
        // Only the header is kept, in memory: the password itself is not.
        this.authorization = user ? "Basic " + base64OfText(user + ":" + (password || "")) : null;
        this.user = user || "";
        this.timeoutMs = timeoutMs;
        this.requestCount = 0;
    }

    // The URL of `names` below the folder, each one escaped: a name cannot
    // climb out or add a query.
    urlOf(names) {
        return this.url + "/" + names.map((name) => encodeURIComponent(name)).join("/");
    }

    headers(extra) {
        return this.authorization === null ? extra : [...extra, ["Authorization", this.authorization]];
    }

    async request(method, names, { headers = [], body } = {}) {
        ++this.requestCount;
        const response = await fetch(this.urlOf(names), {
            method: method,
            headers: this.headers(headers),
            body: body,
            timeout: this.timeoutMs,
        });
        if (response.status === 401 || response.status === 403) {
            throw new LoginRefused("the server refused the login of " + JSON.stringify(this.user) +
                                   " (" + response.status + ")");
        }
        return response;
    }

    // Writes `path` only with the whole body of a 2xx answer, at most maxSize bytes.
    async download(names, path, maxSize) {
        ++this.requestCount;
        try {
            await NativeModules.FileSystem.download(this.urlOf(names), path, {
                headers: Object.fromEntries(this.headers([])),
                timeout: this.timeoutMs,
                maxSize: maxSize,
            });
        } catch (error) {
            if (error.code === "E_HTTP" && /status 40[13]$/.test(error.message)) {
                throw new LoginRefused("the server refused the login of " + JSON.stringify(this.user));
            }
            throw error;
        }
    }

    // Makes each folder of `names` that is missing (405: it is there).
    async makeFolders(names) {
        for (let depth = 1; depth <= names.length; ++depth) {
            const response = await this.request("MKCOL", names.slice(0, depth));
            if (!response.ok && response.status !== 405) {
                throw new Error("MKCOL " + this.urlOf(names.slice(0, depth)) + " answered " + response.status);
            }
        }
    }
}

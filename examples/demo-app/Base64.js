// Base64 both ways: the file and fetch facilities pass bytes as base64 text,
// and the engine has no atob or btoa.

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

export function bytesOfBase64(text) {
    const clean = text.replace(/=+$/, "");
    const bytes = new Uint8Array(Math.floor((clean.length * 3) / 4));
    let bits = 0;
    let value = 0;
    let at = 0;
    for (const char of clean) {
        const digit = ALPHABET.indexOf(char);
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

export function base64OfBytes(bytes) {
    let out = "";
    for (let at = 0; at < bytes.length; at += 3) {
        const left = bytes.length - at;
        const chunk = (bytes[at] << 16) | ((left > 1 ? bytes[at + 1] : 0) << 8) | (left > 2 ? bytes[at + 2] : 0);
        out += ALPHABET[(chunk >> 18) & 63] + ALPHABET[(chunk >> 12) & 63] +
               (left > 1 ? ALPHABET[(chunk >> 6) & 63] : "=") + (left > 2 ? ALPHABET[chunk & 63] : "=");
    }
    return out;
}

export function base64OfText(text) {
    return base64OfBytes(utf8Bytes(text));
}

function utf8Bytes(text) {
    const bytes = [];
    for (const char of text) {
        const code = char.codePointAt(0);
        if (code < 0x80) {
            bytes.push(code);
        } else if (code < 0x800) {
            bytes.push(0xc0 | (code >> 6), 0x80 | (code & 63));
        } else if (code < 0x10000) {
            bytes.push(0xe0 | (code >> 12), 0x80 | ((code >> 6) & 63), 0x80 | (code & 63));
        } else {
            bytes.push(0xf0 | (code >> 18), 0x80 | ((code >> 12) & 63), 0x80 | ((code >> 6) & 63), 0x80 | (code & 63));
        }
    }
    return bytes;
}

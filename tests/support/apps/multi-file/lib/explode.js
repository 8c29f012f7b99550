// Throws from a module of its own, so that its frame names this file.
export function explode(reason) {
    const detail = "exploded " + reason;
    throw new Error(detail);
}

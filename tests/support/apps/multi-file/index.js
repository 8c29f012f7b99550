// An app of several modules, one in TypeScript, and an npm package.
import { shout } from "tiny-shout";
import { add } from "./lib/math.ts";
import { explode } from "./lib/explode.js";

const files = NativeModules.FileSystem;
const mode = NativeModules.AppProcess.argv[2];

async function readMissing() {
    return await files.readText(files.documentDirectory + "/missing.txt");
}

async function main() {
    console.log("RESULT " + JSON.stringify({ name: "sum", value: add(2, 3) }));
    console.log("RESULT " + JSON.stringify({ name: "shout", value: shout("hello") }));
    try {
        await readMissing();
    } catch (error) {
        console.log("RESULT " + JSON.stringify({ name: "rejection", value: { code: error.code, stack: error.stack } }));
    }
    NativeModules.AppProcess.exit(0);
}

if (mode === "explode") {
    explode("at start");
}
main();

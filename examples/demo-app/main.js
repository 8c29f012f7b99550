// The demo app's script: plays a game in a view that fills the window.
//
// Arguments (after "--" on the app's command line):
//   [--seconds N] [--restore SLOT[:VERSION]] [--export] [--list-backups] [GAME_FOLDER]
// GAME_FOLDER defaults to $VIVO_GAME, then to the demo game in the app's
// resources. Saves go to the app's document folder, saves/<game>; every save
// is backed up (see SaveBackup.js) and, with $VIVO_SAVE_SYNC_URL, uploaded.
// --restore puts a backed-up save back before the game starts; --export zips
// the game's backups into the document folder; --list-backups prints them.
// Both of the last two end the app instead of playing.
"use strict";

const host = NativeModules.VivoZizEzererevModule;
const appWindow = NativeModules.AppWindow;
const appState = NativeModules.AppState;
const appProcess = NativeModules.AppProcess;
const keepAwake = NativeModules.KeepAwake;

const STATUS_EVERY_MS = 5000;
const FAST_MULTIPLIER = 5;

// Libretro key codes of the keys the demo maps.
const KEY = {
    up: 273, down: 274, right: 275, left: 276,
    enter: 13, keypadEnter: 271, rightShift: 303, leftShift: 304,
    a: 97, f: 102, s: 115, x: 120, z: 122,
};

const BUTTON_FOR_KEY = new Map([
    [KEY.up, "up"], [KEY.down, "down"], [KEY.left, "left"], [KEY.right, "right"],
    [KEY.z, "a"], [KEY.x, "b"], [KEY.a, "x"], [KEY.s, "y"],
    [KEY.enter, "start"], [KEY.keypadEnter, "start"],
    [KEY.leftShift, "select"], [KEY.rightShift, "select"],
]);

function readArguments(argv) {
    const options = { seconds: null, game: null, restore: null, export: false, listBackups: false };
    for (let index = 0; index < argv.length; ++index) {
        const argument = argv[index];
        if (argument === "--seconds") {
            const seconds = Number(argv[++index]);
            if (!Number.isFinite(seconds) || seconds < 0) {
                throw new Error("--seconds takes a number of seconds, not " + argv[index]);
            }
            options.seconds = seconds;
        } else if (argument === "--restore") {
            const match = /^([^:]+)(?::(\d+))?$/.exec(argv[++index] || "");
            if (match === null) {
                throw new Error("--restore takes SLOT or SLOT:VERSION, such as Save01.lsd:3");
            }
            options.restore = { slot: match[1], version: match[2] === undefined ? undefined : Number(match[2]) };
        } else if (argument === "--export") {
            options.export = true;
        } else if (argument === "--list-backups") {
            options.listBackups = true;
        } else if (options.game === null) {
            options.game = argument;
        } else {
            throw new Error("unexpected argument " + argument);
        }
    }
    return options;
}

function lastComponent(path) {
    const parts = path.split("/").filter((part) => part.length > 0);
    return parts.length > 0 ? parts[parts.length - 1] : "game";
}

function saveFolderFor(gamePath) {
    return NativeModules.FileSystem.documentDirectory + "/saves/" + lastComponent(gamePath);
}

// The actions that work on backups instead of playing; true when one ran.
async function runBackupAction(options, backup) {
    if (options.listBackups) {
        for (const slot of await NativeModules.FileSystem.list(backup.folder).catch(() => [])) {
            for (const version of await backup.versions(slot)) {
                console.log(slot + ":" + version.id + " " + version.size + " bytes, saved " +
                            new Date(version.modifiedAtMs).toISOString() + ", sha256 " + version.sha256);
            }
        }
        return true;
    }
    if (options.export) {
        const stamp = new Date().toISOString().replace(/[:.]/g, "-");
        const zipPath = NativeModules.FileSystem.documentDirectory + "/exports/" + backup.game + "-" + stamp + ".zip";
        await NativeModules.FileSystem.makeDirectory(NativeModules.FileSystem.documentDirectory + "/exports");
        console.log("exported backups to " + (await backup.exportTo(zipPath)));
        return true;
    }
    return false;
}

async function fillWindow(view) {
    const size = await appWindow.getSize();
    view.setFrame({ x: 0, y: 0, width: size.width, height: size.height });
}

function mapKeys(events) {
    const onKey = (pressed) => (key) => {
        if (key.repeat) {
            return;
        }
        const button = BUTTON_FOR_KEY.get(key.keyCode);
        if (button !== undefined) {
            host.setButtonState(button, pressed);
        } else if (key.keyCode === KEY.f) {
            host.setFastMultiplier(pressed ? FAST_MULTIPLIER : 1);
        }
    };
    events.addListener("keyDown", onKey(true));
    events.addListener("keyUp", onKey(false));
}

// Logs the status; once the game has ended by itself (its quit command), the
// app ends too.
async function logStatus() {
    const status = await host.getStatus();
    console.log("status: " + status);
    if (/ err=core-exited/.test(status)) {
        appProcess.exit(0);
    }
}

async function main() {
    const options = readArguments(appProcess.argv);
    const env = appProcess.env;
    const gamePath = options.game || env.VIVO_GAME || appProcess.resourcePath + "/demo-game";
    const savePath = saveFolderFor(gamePath);
    const backup = new SaveBackup({
        game: lastComponent(gamePath),
        syncUrl: env.VIVO_SAVE_SYNC_URL,
    });
    if (await runBackupAction(options, backup)) {
        appProcess.exit(0);
        return;
    }
    if (options.restore !== null) {
        await backup.restore(options.restore.slot, savePath, options.restore.version);
    }
    backup.resumeUploads();

    const size = await appWindow.getSize();
    const view = mountView("VivoZizEzererevView", { x: 0, y: 0, width: size.width, height: size.height });
    new NativeEventEmitter(appWindow).addListener("resize", () => fillWindow(view));

    new NativeEventEmitter(host).addListener("VivoZizEzererevSaveEvent", (save) => {
        console.log("save " + save.type + ": slot " + save.slot + ", " + save.size + " bytes at " + save.path);
        backup.onSave(save).catch((error) => console.error("backup of " + save.slot + " failed: " + error.message));
    });
    mapKeys(new NativeEventEmitter(NativeModules.Keyboard));
    new NativeEventEmitter(appState).addListener("change", (state) => {
        if (state === "background") {
            host.pauseForBackground();
        } else if (state === "active") {
            host.resumeAfterForeground().catch((error) => console.error("resume: " + error.message));
        }
    });

    await host.init({ gamePath: gamePath, savePath: savePath, debugMode: false });
    console.log("playing " + gamePath + ", saves in " + savePath);
    await host.start();
    keepAwake.activate("game");
    setInterval(logStatus, STATUS_EVERY_MS);

    if (options.seconds !== null) {
        setTimeout(async () => {
            await host.stop();
            keepAwake.deactivate("game");
            await logStatus();
            await backup.saving;
            appProcess.exit(0);
        }, options.seconds * 1000);
    }
}

main().catch((error) => {
    console.error("the demo cannot play: " + (error.code ? error.code + ": " : "") + error.message);
    appProcess.exit(1);
});

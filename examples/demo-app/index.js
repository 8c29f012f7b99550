// The demo app's script: plays a game in a view that fills the window.
//
// Arguments (after "--" on the app's command line):
//   [--seconds N] [--restore SLOT[:VERSION]] [--export] [--list-backups] [GAME_FOLDER]
// GAME_FOLDER defaults to $VIVO_GAME, then to the demo game, which the first
// launch copies from the app's resources into its document folder (games/):
// an app's resources are read-only, and games write beside themselves.
// Saves live in the game folder itself, the one place every core's saves are
// seen: the real interpreter writes them there whatever it is told, and the
// demo core writes them into the save folder it is given. Every save is
// backed up (see SaveBackup.js) and, with $VIVO_SAVE_SYNC_URL (a WebDAV
// folder; $VIVO_SAVE_SYNC_USER and $VIVO_SAVE_SYNC_PASSWORD log in), synced
// (see SaveSync.js): before the game starts, and after each save.
// --restore puts a backed-up save back before the game starts; --export zips
// the game's backups into the document folder; --list-backups prints them.
// Both of the last two end the app instead of playing.
import { SaveBackup } from "./SaveBackup.js";
import { SaveSync } from "./SaveSync.js";

const host = NativeModules.VivoZizEzererevModule;
const appWindow = NativeModules.AppWindow;
const appState = NativeModules.AppState;
const appProcess = NativeModules.AppProcess;
const keepAwake = NativeModules.KeepAwake;
const files = NativeModules.FileSystem;

const STATUS_EVERY_MS = 5000;
const FAST_MULTIPLIER = 5;
const DEMO_GAME = "demo-game";

// Libretro key codes of the keys the demo maps.
const KEY = {
    backspace: 8, enter: 13, escape: 27, space: 32,
    f: 102, s: 115, x: 120, z: 122,
    keypadEnter: 271, up: 273, down: 274, right: 275, left: 276, f1: 282,
    rightShift: 303, leftShift: 304,
};

// One table for every game: RPG_RT games confirm with A, cancel and open
// their menu with Y, and take B (or X) as their shift key, as the host's
// config.ini binds them; the demo core saves with X and quits on SELECT with
// START.
const BUTTON_FOR_KEY = new Map([
    [KEY.up, "up"], [KEY.down, "down"], [KEY.left, "left"], [KEY.right, "right"],
    [KEY.z, "a"], [KEY.enter, "a"], [KEY.keypadEnter, "a"], [KEY.space, "a"],
    [KEY.x, "y"], [KEY.escape, "y"],
    [KEY.leftShift, "b"], [KEY.rightShift, "b"],
    [KEY.s, "x"],
    [KEY.f1, "start"], [KEY.backspace, "select"],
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

// The bundled demo game as the app plays it: copied once into the document
// folder, whole or not at all, and played there.
async function playableDemoGame() {
    const games = files.documentDirectory + "/games";
    const game = games + "/" + DEMO_GAME;
    if ((await files.getInfo(game)).exists) {
        return game;
    }
    const partial = games + "/." + DEMO_GAME + ".copying";
    await files.makeDirectory(games);
    await files.delete(partial).catch(() => {});
    await files.copy(appProcess.resourcePath + "/" + DEMO_GAME, partial);
    await files.move(partial, game);
    return game;
}

// The actions that work on backups instead of playing; true when one ran.
async function runBackupAction(options, backup) {
    if (options.listBackups) {
        const at = (ms) => new Date(ms).toISOString();
        for (const slot of await backup.slots()) {
            const versions = await backup.versions(slot);
            for (const version of versions) {
                console.log(slot + ":" + version.id + " " + version.size + " bytes, saved " + at(version.modifiedAtMs) +
                            (version.device ? " on " + version.device : "") + ", sha256 " + version.sha256);
            }
            for (const other of versions.filter((version) => version.conflictWith)) {
                const own = other.conflictWith;
                console.log("conflict in " + slot + ": " + slot + ":" + own.id + " (saved " + at(own.savedAtMs) + " on " +
                            own.device + ") stays in the slot; " + slot + ":" + other.id + " (saved " +
                            at(other.modifiedAtMs) + " on " + other.device + ") is kept beside it");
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

// The buttons' keys press them in the host, before the game's next frame;
// the other keys come here.
function mapKeys(keyboard) {
    keyboard.mapButtons(Object.fromEntries(BUTTON_FOR_KEY));
    const events = new NativeEventEmitter(keyboard);
    const onKey = (pressed) => (key) => {
        if (!key.repeat && key.keyCode === KEY.f) {
            host.setFastMultiplier(pressed ? FAST_MULTIPLIER : 1);
        }
    };
    events.addListener("keyDown", onKey(true));
    events.addListener("keyUp", onKey(false));
}

async function logStatus() {
    console.log("status: " + (await host.getStatus()));
}

async function main() {
    const options = readArguments(appProcess.argv);
    const env = appProcess.env;
    const gamePath = options.game || env.VIVO_GAME || (await playableDemoGame());
    const savePath = gamePath;
    const device = await SaveSync.deviceName(env);
    const backup = new SaveBackup({ game: lastComponent(gamePath), device: device });
    const sync = env.VIVO_SAVE_SYNC_URL
        ? new SaveSync({
              backup: backup,
              saveFolder: savePath,
              url: env.VIVO_SAVE_SYNC_URL,
              user: env.VIVO_SAVE_SYNC_USER,
              password: env.VIVO_SAVE_SYNC_PASSWORD,
          })
        : null;
    if (await runBackupAction(options, backup)) {
        appProcess.exit(0);
        return;
    }
    if (options.restore !== null) {
        await backup.restore(options.restore.slot, savePath, options.restore.version);
    }

    const size = await appWindow.getSize();
    const view = mountView("VivoZizEzererevView", { x: 0, y: 0, width: size.width, height: size.height });
    new NativeEventEmitter(appWindow).addListener("resize", () => fillWindow(view));

    new NativeEventEmitter(host).addListener("VivoZizEzererevSaveEvent", (save) => {
        console.log("save " + save.type + ": slot " + save.slot + ", " + save.size + " bytes at " + save.path);
        backup.onSave(save).then(
            () => sync?.sync(),
            (error) => console.error("backup of " + save.slot + " failed: " + error.message));
    });
    // The player quit the game (its own quit command): the app ends with it.
    new NativeEventEmitter(host).addListener("VivoZizEzererevCoreExitEvent", () => {
        console.log("the game has ended");
        appProcess.exit(0);
    });
    mapKeys(NativeModules.Keyboard);
    new NativeEventEmitter(appState).addListener("change", (state) => {
        if (state === "background") {
            host.pauseForBackground();
        } else if (state === "active") {
            host.resumeAfterForeground().catch((error) => console.error("resume: " + error.message));
        }
    });

    await host.init({ gamePath: gamePath, savePath: savePath, debugMode: false });
    // Before the game starts: it must not load a save the server has a newer
    // one of, and what is put in place now is no news to the save watcher.
    if (sync !== null) {
        await sync.sync({ beforePlay: true });
    }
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
            await sync?.running;
            appProcess.exit(0);
        }, options.seconds * 1000);
    }
}

main().catch((error) => {
    console.error("the demo cannot play: " + (error.code ? error.code + ": " : "") + error.message);
    appProcess.exit(1);
});

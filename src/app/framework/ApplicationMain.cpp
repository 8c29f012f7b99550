/*
 * Takes the process from its command line to its exit status. The app folder is settled first and
 * made the current bundle, because AppInfo, the link socket's path and the cleanup are worked out
 * from it. A launch that carries a link may end early by handing it to a running app. Otherwise
 * signals and the link socket are set up before the app delegate and the scene, so that both are
 * in place while the app starts. Usage errors answer 2, failed launches 1, and after a full start
 * the status comes from the main loop.
 */
#include "app/framework/ApplicationMain.h"

#include "app/dev/DevSession.h"
#include "app/facilities/appinfo/AppInfo.h"
#include "app/facilities/files/FileAccess.h"
#include "app/facilities/files/StaleTemporaries.h"
#include "app/framework/AppCommandLine.h"
#include "app/framework/AppDelegateBase.h"
#include "app/framework/Application.h"
#include "app/framework/IncomingLinks.h"
#include "app/framework/LinkChannel.h"
#include "app/framework/SceneDelegateBase.h"
#include "app/framework/ScriptRuntimeFactory.h"
#include "app/framework/ScriptRuntimeFactoryProvider.h"
#include "platform/bundle/AppBundle.h"
#include "platform/loop/MainQueue.h"
#include "platform/process/StopSignals.h"
#include "platform/sdl/SdlProcess.h"

#include <iostream>
#include <variant>
#include <vector>

namespace vivo {

namespace {

// The app's scene configuration: the class that delegates its window scene.
constexpr const char* kSceneDelegateClassName = "SceneDelegate";

// Writes killed before they renamed their temporaries into place left them
// in the folders the app writes; nothing else writes there under our names.
void removeStaleTemporaries() {
    // The folders come from the current bundle, so this may run only after AppBundle::setCurrent.
    const auto app = AppInfo::current();
    for (const auto& folder : {app.documentFolder, app.cacheFolder}) {
        // The try is inside the loop, so a failure in the document folder is reported and the
        // cache folder still gets its turn. Leftovers do not stop the launch.
        try {
            files::removeStaleTemporaries(FileAccess::canonical(folder));
        } catch (const FileFailure& failure) {
            std::cerr << "vivo-app: stale temporary files below " << folder
                      << " not all removed: " << failure.what() << '\n';
        }
    }
}

} // namespace

int applicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                    const std::string& delegateClassName) {
    // The program's own name is skipped: "app /x -- a" gives the parser "/x", "--" and "a".
    const auto parsed = parseAppCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* usage = std::get_if<AppUsageError>(&parsed)) {
        // An empty message means the usage text itself is the answer: it goes to standard output
        // with status 0. With a message it goes to standard error with status 2.
        if (usage->message.empty()) {
            std::cout << appUsage();
            return 0;
        }
        std::cerr << "vivo-app: " << usage->message << '\n' << appUsage();
        return 2;
    }
    // No lookup is made: whatever the name, giving one ends the launch here.
    if (principalClassName) {
        std::cerr << "vivo-app: no application class named " << *principalClassName << '\n';
        return 1;
    }
    const auto& commandLine = std::get<AppCommandLine>(parsed);
    auto& application = Application::shared();
    // Set only when a source folder was given; the tests of `development` below tell a development
    // launch from a plain one. Declared before the signal and link objects, it is destroyed after
    // them.
    std::unique_ptr<DevSession> development;
    if (commandLine.sourceFolder) {
        std::string problem;
        development = DevSession::create(*commandLine.sourceFolder, &problem);
        if (!development) {
            std::cerr << "vivo-app: " << problem << '\n';
            return 1;
        }
    }
    // The development session's folder wins, then the one on the command line, then the
    // executable's own: a launch without arguments runs the app it lies beside.
    const std::string appFolder = development ? development->appFolder()
                                  : commandLine.appFolder.empty()
                                      ? FolderAppBundle::executableFolder()
                                      : commandLine.appFolder;
    AppBundle::setCurrent(std::make_shared<FolderAppBundle>(appFolder));
    application.setLaunchArguments(appFolder, commandLine.scriptArguments);
    // Asked only once the bundle is set, and before the launch touches a socket or the app's
    // folders.
    if (const auto problem = AppInfo::launchProblem()) {
        std::cerr << "vivo-app: " << *problem << '\n';
        return 1;
    }

    // A link for an app that already runs from this folder goes to it, and
    // this launch ends there.
    const auto linkSocket = LinkChannel::socketPathFor(appFolder);
    if (commandLine.url) {
        // Without a socket path no running app can be reached, which counts as none running: this
        // launch goes on and keeps the link itself.
        const auto handover = linkSocket
                                  ? LinkChannel::sendToRunningApp(*linkSocket, *commandLine.url)
                                  : LinkChannel::Handover::noneRuns;
        if (handover == LinkChannel::Handover::taken) {
            return 0;
        }
        // A second app on the same folders would share its data with the first.
        if (handover == LinkChannel::Handover::refused) {
            std::cerr << "vivo-app: the app already running from " << appFolder
                      << " did not take the link\n";
            return 1;
        }
        // Must be set before the scene connects, since that starts the script runtime. This link
        // bypasses deliver(), so it takes no share of the bound on links in flight.
        IncomingLinks::shared().setInitialURL(*commandLine.url);
    }

    removeStaleTemporaries();

    // Before any other thread exists, so that only the signal thread takes them.
    StopSignals::blockInThisAndLaterThreads();
    leaveSignalsToTheProcess();
    MainQueue::main().bindToCurrentThread();
    // Follows the shell's custom of 128 plus the signal number: SIGTERM, 15, ends the app with
    // status 143.
    const StopSignals stopSignals(
        [&application](int signal) { application.terminate(128 + signal); });
    // Stays empty when there is no socket path, and the app then runs without hearing later
    // launches. Links that come before a receiver is set are held by IncomingLinks, so listening
    // may start before the delegate exists.
    std::optional<LinkChannel> links;
    if (linkSocket) {
        links.emplace(*linkSocket,
                      [](const std::string& url) { return IncomingLinks::shared().deliver(url); });
    }

    auto delegate = AppDelegateRegistry::shared().create(delegateClassName);
    if (!delegate) {
        std::cerr << "vivo-app: no app delegate class named " << delegateClassName << '\n';
        return 1;
    }
    // The scene delegate finds its script runtime factory through application.delegate(), so this
    // must come before sceneWillConnect.
    application.setDelegate(delegate);
    delegate->didFinishLaunchingWithOptions(application, std::nullopt);
    if (development) {
        const auto provider = std::dynamic_pointer_cast<ScriptRuntimeFactoryProvider>(delegate);
        if (!provider || !provider->scriptRuntimeFactory()) {
            std::cerr << "vivo-app: the app delegate provides no script runtime factory\n";
            return 1;
        }
        // The session gets the factory before sceneWillConnect uses that same factory to start the
        // script; the session's own start() waits until the scene is connected.
        development->develop(*provider->scriptRuntimeFactory());
    }

    const auto scene = SceneDelegateRegistry::shared().create(kSceneDelegateClassName);
    if (!scene) {
        std::cerr << "vivo-app: no scene delegate class named " << kSceneDelegateClassName << '\n';
        return 1;
    }
    // A false from the scene or from the session skips the main loop and ends in status 1. The
    // scene has printed its own message by then, so only the session's problem is printed here.
    bool connected = scene->sceneWillConnect(application, std::nullopt);
    if (connected && development) {
        std::string problem;
        connected = development->start(&problem);
        if (!connected) {
            std::cerr << "vivo-app: " << problem << '\n';
        }
    }
    const int status = connected ? application.run() : 1;
    // The window and the script thread go here, on the main thread, not
    // among the static objects at exit.
    application.setDelegate(nullptr);
    return status;
}

} // namespace vivo

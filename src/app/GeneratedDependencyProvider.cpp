/*
 * Answers the script runtime's questions about what the app contains from fixed lists. Each call
 * builds its vector anew from constants, so the object holds no state and the callers share
 * nothing.
 */
#include "app/GeneratedDependencyProvider.h"

#include "app/AppDelegateSubscribers.h"

namespace vivo {

// Pairs a package name with the facility behind it; both facilities appear again in
// moduleClasses() with the same texts.
std::vector<ScriptPackage> GeneratedDependencyProvider::packages() const {
    return {
        {"application", {"Application", "application information"}},
        {"crypto", {"Crypto", "cryptographic digests and random values"}},
    };
}

std::vector<ScriptFacility> GeneratedDependencyProvider::moduleClasses() const {
    return {
        {"WebView", "web view for script-rendered pages"},
        {"Fetch", "HTTP fetch client"},
        {"Application", "application information"},
        {"Assets", "asset loading"},
        {"Constants", "application constants"},
        {"Crypto", "cryptographic digests and random values"},
        {"AesCrypto", "symmetric (AES) encryption"},
        {"FileSystem", "file-system access"},
        {"FileSystemLegacy", "file-system access (legacy form)"},
        {"FontLoader", "font loading"},
        {"FontUtils", "font utilities"},
        {"KeepAwake", "keeping the screen awake"},
        {"Linking", "opening and receiving links"},
        {"Localization", "locale information"},
        {"MailComposer", "mail composer"},
        {"SplashScreen", "splash-screen control"},
        {"StatusBar", "status-bar control"},
        {"WebBrowser", "in-app web browser"},
    };
}

// AppDelegate passes these names to the launch notification. They are the constants under which
// AppDelegateSubscribers.cpp registers its subscribers, so a renamed constant changes both sides
// together.
std::vector<std::string> GeneratedDependencyProvider::appDelegateSubscribers() const {
    return {kBackgroundTransfersSubscriber, kIncomingLinksSubscriber, kLaunchSplashSubscriber};
}

} // namespace vivo

#pragma once

namespace vivo {

// The app-delegate subscribers the app ships, by registered name. On the
// desktop none has launch work: background transfers do not outlive the
// process, links arrive as launch arguments, and there is no launch screen.
inline constexpr const char* kBackgroundTransfersSubscriber = "BackgroundTransfersSubscriber";
inline constexpr const char* kIncomingLinksSubscriber = "IncomingLinksSubscriber";
inline constexpr const char* kLaunchSplashSubscriber = "LaunchSplashSubscriber";

} // namespace vivo

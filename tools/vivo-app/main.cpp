// vivo-app: the app. Starts the script runtime with the app folder's script,
// which shows the game in a window and drives the game host.
#include "app/AppDelegate.h"
#include "app/framework/ApplicationMain.h"

#include <cstdlib>

int main(int argc, char** argv) {
    std::exit(vivo::applicationMain(argc, argv, std::nullopt, vivo::AppDelegate::kClassName));
}

/*
 * Registers the scene delegate under its class name during static initialization.
 */
#include "app/SceneDelegate.h"

namespace vivo {

namespace {
const SceneDelegateRegistration<SceneDelegate> sceneDelegateRegistration(SceneDelegate::kClassName);
} // namespace

} // namespace vivo

#include "app/SceneDelegate.h"

namespace vivo {

namespace {
const SceneDelegateRegistration<SceneDelegate> registration(SceneDelegate::kClassName);
} // namespace

} // namespace vivo

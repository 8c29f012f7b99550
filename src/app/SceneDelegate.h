#pragma once

#include "app/framework/SceneDelegateBase.h"

namespace vivo {

// The delegate of the app's window scene; the base does the work.
class SceneDelegate : public SceneDelegateBase {
  public:
    static constexpr const char* kClassName = "SceneDelegate";
};

} // namespace vivo

#include "platform/input/ControllerList.h"
#include "platform/input/SdlControllerList.h"

namespace vivo {

namespace {

std::shared_ptr<ControllerList>& installed() {
    // Never destroyed: SDL may already be shut down when static objects go,
    // and closing its controllers then would touch freed memory.
    static auto* list = new std::shared_ptr<ControllerList>();
    return *list;
}

std::shared_ptr<ControllerList> defaultControllerList() {
    static auto* list = new std::shared_ptr<ControllerList>(std::make_shared<SdlControllerList>());
    return *list;
}

} // namespace

std::shared_ptr<ControllerList> installedControllerList() {
    auto& list = installed();
    if (!list) {
        list = defaultControllerList();
    }
    return list;
}

void setControllerList(std::shared_ptr<ControllerList> list) {
    installed() = std::move(list);
}

} // namespace vivo

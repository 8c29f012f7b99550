/*
 * Holds the process-wide runtime, stores the paths a run is to use, keeps the list of render views
 * and renders the run's state as one line of text. Paths and messages sit in SharedText fields and
 * the numbers in atomics, so the status can be built while other threads update them. The view
 * list has its own lock, which is held just long enough to add to, copy or count it.
 */
#include "runtime/VivoZizEzererevRuntime.h"

#include "host/VivoZizEzererevRenderView.h"
#include "platform/display/DisplayLink.h"
#include "platform/fs/FolderWatch.h"
#include "runtime/TextTrim.h"

#include <algorithm>
#include <cstdio>

namespace vivo {

std::shared_ptr<VivoZizEzererevRuntime> VivoZizEzererevRuntime::shared() {
    // Never destroyed: the core's callbacks may reach it until the process ends.
    static auto* instance =
        new std::shared_ptr<VivoZizEzererevRuntime>(std::make_shared<VivoZizEzererevRuntime>());
    return *instance;
}

VivoZizEzererevRuntime::VivoZizEzererevRuntime() = default;
// Defined here because the header only forward-declares DisplayLink and FolderWatch, and
// destroying the unique_ptr members needs the complete types.
VivoZizEzererevRuntime::~VivoZizEzererevRuntime() = default;

void VivoZizEzererevRuntime::configureWithGamePath(const std::optional<std::string>& gamePath,
                                                   const std::optional<std::string>& savePath,
                                                   const std::optional<std::string>& corePath) {
    // A missing path is stored as empty text, not as absent, so after this call the status shows
    // "savePath=" with nothing behind it rather than "-".
    gamePath_.set(gamePath.value_or(""));
    savePath_.set(savePath.value_or(""));
    observedSavePath_.set(std::string());
    corePath_.set(corePath.value_or(""));
    lastError_.set(std::string());
}

std::shared_ptr<VivoZizEzererevRenderView> VivoZizEzererevRuntime::createRenderView() {
    auto view = std::make_shared<VivoZizEzererevRenderView>();
    std::lock_guard guard(renderViewsLock_);
    // The list shares ownership, so a view stays alive after the caller lets go of it.
    renderViews_.push_back(view);
    return view;
}

std::vector<std::shared_ptr<VivoZizEzererevRenderView>>
VivoZizEzererevRuntime::renderViews() const {
    std::lock_guard guard(renderViewsLock_);
    // Returns a copy, so callers can walk the views without holding the lock.
    return renderViews_;
}

namespace {

// A text field as the status shows it: any text may hold line breaks (a
// core's message, a path, the loader's error), and the status stays one line.
std::string textOr(const SharedText& field, const char* absent) {
    auto value = field.get();
    return value ? lineBreaksAsBlanks(*value) : std::string(absent);
}

// "%.1f" of any double, however many digits it takes (1e300 takes 303).
std::string oneDecimal(double value) {
    // The first pass only measures: 59.94 gives "59.9", length 4. A negative length, meaning an
    // error, becomes an empty string.
    const int length = std::snprintf(nullptr, 0, "%.1f", value);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    // The extra byte is for the terminator, which lands on the string's own closing null.
    std::snprintf(text.data(), text.size() + 1, "%.1f", value);
    return text;
}

} // namespace

// Each field is read on its own, so values changing meanwhile may come from slightly different
// moments.
std::string VivoZizEzererevRuntime::statusString() const {
    size_t viewCount = 0;
    {
        std::lock_guard guard(renderViewsLock_);
        viewCount = renderViews_.size();
    }
    std::string status;
    status.reserve(256);
    status += "running=" + std::to_string(running_.load() ? 1 : 0);
    status += " loaded=" + std::to_string(loaded_.load() ? 1 : 0);
    status += " window=" + std::to_string(viewCount);
    status += " core=" + textOr(coreName_, "(null)");
    status += " coreVer=" + textOr(coreVersion_, "(null)");
    status += " ticks=" + std::to_string(ticks_.load());
    status += " frames=" + std::to_string(frames_.load());
    status +=
        " size=" + std::to_string(frameWidth_.load()) + "x" + std::to_string(frameHeight_.load());
    status += " fast=" + std::to_string(fastMultiplier_.load());
    status += " pxFmt=" + std::to_string(pixelFormat_.load());
    status += " aq=" + std::to_string(audioFramesQueued_.load());
    status += " ap=" + std::to_string(audioFramesPlayed_.load());
    status += " sr=" + oneDecimal(audioSampleRate_.load());
    status += " fps=" + oneDecimal(avFps_.load());
    status += " saveWatch=" + std::to_string(saveWatching_.load() ? 1 : 0);
    status += " savePath=" + textOr(savePath_, "-");
    status += " clog=" + textOr(coreLogTail_, "-");
    status += " content=" + textOr(lastContentPath_, "-");
    status += " err=" + textOr(lastError_, "-");
    return status;
}

void VivoZizEzererevRuntime::setFastMultiplier(int64_t multiplier) {
    // Keeps the multiplier within 1 to 20: 0 or -3 becomes 1, and 50 becomes 20.
    fastMultiplier_.store(std::clamp<int64_t>(multiplier, 1, 20));
}

} // namespace vivo

#pragma once

#include <functional>
#include <memory>

namespace vivo {

// A display-refresh clock on the main loop. Ticks stop once invalidated.
class DisplayLink {
  public:
    struct FrameRateRange {
        double minimum;
        double maximum;
        double preferred;
    };

    virtual ~DisplayLink() = default;
    virtual void invalidate() = 0;
    // The player's input changed. A link whose frames show as soon as they
    // are drawn ticks for the current refresh at once, if it has not yet;
    // a link tied to the screen's refresh has nothing to gain and ignores it.
    virtual void inputArrived() {}

    using Factory =
        std::function<std::unique_ptr<DisplayLink>(std::function<void()> tick, FrameRateRange)>;
    // Creates a link on the main thread's loop, through the installed factory.
    static std::unique_ptr<DisplayLink> create(std::function<void()> tick, FrameRateRange range);
    // A link paced by the main loop's clock, whatever factory is installed.
    static std::unique_ptr<DisplayLink> createOnMainLoop(std::function<void()> tick,
                                                         FrameRateRange range);
    // Replaces how links are made (a runner without pacing, a test clock).
    static void setFactory(Factory factory);
    // The installed factory; empty when links are made on the main loop.
    static Factory factory();
};

} // namespace vivo

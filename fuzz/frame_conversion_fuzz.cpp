// Frame conversion against a plain per-pixel model, and the intake's geometry
// checks against what the views can then convert. Aborts on any mismatch.
#include "FuzzCheck.h"
#include "frame/FrameConversion.h"
#include "frame/FrameGeometry.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/CoreCallbacks.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace {

using Wide = unsigned __int128;

// The layouts a frame can be read as. The choice depends on pitch as well as on the format code,
// so this is not a plain copy of the code.
enum class ModelLayout { Xrgb8888, Rgb565, Rgb1555 };

// The layout rule in wide arithmetic, so no width can wrap it.
ModelLayout modelLayout(uint64_t width, int64_t format, uint64_t pitch) {
    // Format 1 is four bytes per pixel whatever the pitch. Codes 0 and 2 are two bytes unless the
    // pitch has room for four. Any other code counts as two bytes only when the pitch is exactly
    // twice the width. At width 320, format 2 gives Rgb565 with pitch 640 but Xrgb8888 with 1280;
    // format 5 gives Rgb565 with 640 and Xrgb8888 with 700.
    const bool sixteenBitCode = format == 0 || format == 2;
    if (format == 1 || Wide(pitch) >= Wide(width) * 4 ||
        (!sixteenBitCode && Wide(pitch) != Wide(width) * 2)) {
        return ModelLayout::Xrgb8888;
    }
    // An unknown code that got this far shares the Rgb565 reading; only code 0 selects Rgb1555.
    return format == 0 ? ModelLayout::Rgb1555 : ModelLayout::Rgb565;
}

uint64_t modelBytesPerPixel(ModelLayout layout) {
    return layout == ModelLayout::Xrgb8888 ? 4 : 2;
}

// Scales 0..maximum to 0..255, rounding down: of 31, 16 becomes 4080 / 31 = 131 and 31 becomes
// 255. The value must not exceed the maximum, or the result no longer fits the byte.
uint8_t expand(uint32_t value, uint32_t maximum) {
    return static_cast<uint8_t>(value * 255 / maximum);
}

// Pixel by pixel, from the channel rules; none when some pixel of the frame
// lies outside its bytes.
std::optional<std::vector<uint8_t>> modelConversion(const std::vector<uint8_t>& frame,
                                                    uint64_t width, uint64_t height, int64_t format,
                                                    uint64_t pitch) {
    // An empty frame converts to an empty picture, which is different from a refusal. Returning
    // here also keeps height - 1 below from wrapping at height 0.
    if (width == 0 || height == 0) {
        return std::vector<uint8_t>();
    }
    const ModelLayout layout = modelLayout(width, format, pitch);
    const Wide rowBytes = Wide(width) * modelBytesPerPixel(layout);
    // The last row needs only its pixels, not its padding. Two rows of two 4-byte pixels at pitch
    // 12 need 12 + 8 = 20 bytes, not 24. The 128-bit sum cannot wrap for 64-bit inputs.
    if (rowBytes > pitch || Wide(height - 1) * pitch + rowBytes > frame.size()) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    // The check above bounds this product: the pixels take at least two bytes each and fit in the
    // frame, so the output is at most twice the frame's size.
    out.reserve(width * height * 4);
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            const size_t at = y * pitch + x * modelBytesPerPixel(layout);
            uint32_t pixel = 0;
            for (uint64_t byte = 0; byte < modelBytesPerPixel(layout); ++byte) {
                // Bytes are joined lowest first, whatever the byte order of the machine. In Rgb565
                // the bytes 1F 00 make 0x001F, which is full blue.
                pixel |= uint32_t(frame[at + byte]) << (8 * byte);
            }
            switch (layout) {
            case ModelLayout::Xrgb8888:
                out.insert(out.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
                break;
            case ModelLayout::Rgb565:
                out.insert(out.end(), {expand(pixel >> 11, 31), expand((pixel >> 5) & 63, 63),
                                       expand(pixel & 31, 31)});
                break;
            case ModelLayout::Rgb1555:
                // The top bit of the sixteen is masked away, so it changes neither the red channel
                // nor the alpha.
                out.insert(out.end(), {expand((pixel >> 10) & 31, 31),
                                       expand((pixel >> 5) & 31, 31), expand(pixel & 31, 31)});
                break;
            }
            out.push_back(255);
        }
    }
    return out;
}

// Mostly small sizes, sometimes ones at the edges of the integer ranges.
uint64_t pickSize(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return input.ConsumeIntegralInRange<uint64_t>(0, 64);
    case 1:
        return input.ConsumeIntegralInRange<uint64_t>(0, 5000);
    case 2: {
        // Sizes within four of a power of two. An exponent of 32 gives 4294967292 to 4294967300,
        // on both sides of the 32-bit limit; for the smallest powers a negative offset wraps round
        // to the top of the 64-bit range.
        const uint64_t power = uint64_t(1) << input.ConsumeIntegralInRange<int>(0, 63);
        return power + input.ConsumeIntegralInRange<int64_t>(-4, 4);
    }
    default:
        return input.ConsumeIntegral<uint64_t>();
    }
}

int64_t pickFormat(FuzzedDataProvider& input) {
    // The three known codes, then unknown ones including both ends of the range. They get half of
    // the draws, since a random 64-bit number would hardly ever hit a known code.
    constexpr int64_t kFormats[] = {0,
                                    1,
                                    2,
                                    3,
                                    5,
                                    -1,
                                    std::numeric_limits<int64_t>::min(),
                                    std::numeric_limits<int64_t>::max()};
    if (input.ConsumeBool()) {
        return input.ConsumeIntegral<int64_t>();
    }
    return kFormats[input.ConsumeIntegralInRange<size_t>(0, std::size(kFormats) - 1)];
}

void checkConversion(const std::vector<uint8_t>& frame, uint64_t width, uint64_t height,
                     int64_t format, uint64_t pitch) {
    const auto converted = vivo::convertFrameToRgba(frame, width, height, format, pitch);
    const auto model = modelConversion(frame, width, height, format, pitch);
    // Both must agree on whether the frame converts before the bytes are compared, so the model
    // holds a value whenever the conversion does. The four-iterator std::equal also fails on a
    // difference in length.
    CHECK(converted.has_value() == model.has_value());
    if (converted) {
        CHECK(std::equal(converted->begin(), converted->end(), model->begin(), model->end()));
    }
}

// What the intake keeps must be what the views can show, and what it drops
// must break one of its rules.
void checkIntake(const std::vector<uint8_t>& frame, unsigned width, unsigned height, uint64_t pitch,
                 int64_t format, const retro_game_geometry& geometry) {
    // Each axis takes the larger of its base and maximum, and 8192 only when both are zero. A base
    // width of 320 with a maximum of 0 gives a limit of 320.
    const auto limits = vivo::frameLimitsDeclaredBy(geometry);
    const uint64_t declaredWidth = std::max(geometry.base_width, geometry.max_width);
    const uint64_t declaredHeight = std::max(geometry.base_height, geometry.max_height);
    CHECK(limits.width == (declaredWidth != 0 ? declaredWidth : 8192));
    CHECK(limits.height == (declaredHeight != 0 ? declaredHeight : 8192));

    const auto accepted = vivo::acceptedFrameSize(width, height, pitch, format, limits);
    const Wide rowBytes = Wide(width) * modelBytesPerPixel(modelLayout(width, format, pitch));
    const Wide size = Wide(pitch) * height;
    const bool withinLimits = width <= limits.width && height <= limits.height;
    // The equality works in both directions: a frame that meets the three conditions must be
    // accepted, and one that breaks any of them must be dropped. A zero width or height can pass
    // here.
    CHECK(accepted.has_value() ==
          (withinLimits && rowBytes <= pitch && size <= std::numeric_limits<size_t>::max()));
    // The accepted size can be far larger than the fuzzed bytes, so the conversion is tried only
    // when a full frame can be cut from them. It must then succeed, because pitch times height
    // covers at least what the model asks for.
    if (accepted && width > 0 && height > 0 && *accepted <= frame.size()) {
        CHECK(*accepted == size);
        const std::vector<uint8_t> stored(frame.begin(), frame.begin() + long(*accepted));
        CHECK(vivo::convertFrameToRgba(stored, width, height, format, pitch).has_value());
    }
}

// The runtime's intake with its undeclared limits, through the core's
// callback: a frame it takes is stored byte for byte, one it drops changes
// nothing.
void checkRuntimeIntake(const std::vector<uint8_t>& frame, unsigned width, unsigned height,
                        uint64_t pitch, uint32_t format) {
    // Created once and reused for later inputs, so the checks compare with the state just before
    // the call rather than with zero. It is made the active runtime because the callback below
    // takes no runtime argument.
    static const auto runtime = [] {
        auto created = std::make_shared<vivo::VivoZizEzererevRuntime>();
        vivo::setActiveRuntime(created);
        return created;
    }();
    // The callback does not carry a format. It has to be set first so that the intake judges the
    // frame by the same format as the expectation on the next line.
    runtime->handleEnvironment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format);
    auto accepted = vivo::acceptedFrameSize(width, height, pitch, format, vivo::FrameLimits());
    if (frame.data() == nullptr || width == 0 || height == 0) {
        accepted.reset(); // the libretro "show the previous frame again"
    } else if (accepted && *accepted > frame.size()) {
        return; // the core's frame would be larger than the bytes at hand
    }
    // Read right before the callback, so that any difference afterwards comes from this one frame.
    const auto frames = runtime->frames();
    const auto stored = runtime->lastFrame();
    vivo::videoRefreshCallback(frame.data(), width, height, pitch);
    if (accepted) {
        CHECK(runtime->frames() == frames + 1);
        CHECK(runtime->lastFrame()->size() == *accepted);
        CHECK(
            std::equal(runtime->lastFrame()->begin(), runtime->lastFrame()->end(), frame.begin()));
        CHECK(runtime->frameWidth() == width && runtime->frameHeight() == height);
        CHECK(runtime->lastPitch() == pitch);
    } else {
        CHECK(runtime->frames() == frames);
        CHECK(runtime->lastFrame() == stored);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The order of these draws is part of the input format: changing it gives saved inputs another
    // meaning. The frame comes last because it takes whatever is left.
    FuzzedDataProvider input(data, size);
    const uint64_t width = pickSize(input);
    const uint64_t height = pickSize(input);
    const uint64_t pitch = pickSize(input);
    const int64_t format = pickFormat(input);
    retro_game_geometry geometry{};
    geometry.base_width = input.ConsumeIntegralInRange<unsigned>(0, 9000);
    geometry.base_height = input.ConsumeIntegralInRange<unsigned>(0, 9000);
    // Half the draws leave the maximum undeclared, so that the base size alone, or the default,
    // has to set the limit.
    geometry.max_width = input.ConsumeBool() ? 0 : input.ConsumeIntegral<unsigned>();
    geometry.max_height = input.ConsumeBool() ? 0 : input.ConsumeIntegral<unsigned>();
    const std::vector<uint8_t> frame = input.ConsumeRemainingBytes<uint8_t>();

    checkConversion(frame, width, height, format, pitch);
    // The core hands the intake 32-bit sizes.
    const auto width32 = static_cast<unsigned>(width);
    // The cast keeps the low 32 bits, so 4294967300 becomes 4. The conversion check above has
    // already used the full 64-bit sizes, and the intake checks may see a much smaller frame from
    // the same input.
    const auto height32 = static_cast<unsigned>(height);
    checkIntake(frame, width32, height32, pitch, format, geometry);
    // Narrowing turns a format of -1 into 4294967295, which is still an unknown code.
    checkRuntimeIntake(frame, width32, height32, pitch, static_cast<uint32_t>(format));
    return 0;
}

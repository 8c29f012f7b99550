#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vivo {

// The OpenGL renderer string as the probe program at `probePath` reports it
// from a process of its own, so that this process never loads a GL driver
// only to ask. None when the probe is missing, prints anything but one whole
// line, or takes longer than `deadline`.
std::optional<std::string> probeGlRenderer(const std::string& probePath,
                                           std::chrono::milliseconds deadline);

// Where the app's probe lives: beside the running executable.
std::string glRendererProbeBesideThisProgram();

} // namespace vivo

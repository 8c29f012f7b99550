#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vivo {

// Writes one line to the system log (stderr here), or to the capturing sink
// while one is installed.
void systemLog(std::string_view line);

// Captures log lines instead of printing them, for as long as it lives.
class ScopedLogCapture {
  public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view line) const;

  private:
    friend void systemLog(std::string_view line);
    void append(std::string_view line);
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    ScopedLogCapture* previous_;
};

} // namespace vivo

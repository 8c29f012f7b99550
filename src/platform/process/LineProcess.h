#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vivo {

// A helper program the app keeps running beside itself: each line it writes
// on its stdout goes to a handler, on a reading thread of its own. Its
// stderr is the app's. It ends when its stdin closes, which the destructor
// does before waiting for it.
class LineProcess {
  public:
    using LineHandler = std::function<void(const std::string& line)>;

    // Empty `error` when the program started; `onLine` also hears nothing
    // more once the program has ended.
    LineProcess(const std::string& program, const std::vector<std::string>& arguments,
                LineHandler onLine, std::string* error);
    ~LineProcess();
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    bool started() const { return pid_ > 0; }

  private:
    void readLines(int fd);

    pid_t pid_ = -1;
    int input_ = -1;
    LineHandler onLine_;
    std::thread reader_;
};

} // namespace vivo

#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>

namespace vivo::js {

// Owns one reference to an engine string.
class JsString {
  public:
    explicit JsString(std::string_view utf8);
    // Takes over a reference the caller got from a Create or Copy call.
    static JsString adopt(JSStringRef string) { return JsString(string); }
    ~JsString();
    JsString(JsString&& other) noexcept : string_(other.string_) { other.string_ = nullptr; }
    JsString(const JsString&) = delete;
    JsString& operator=(const JsString&) = delete;
    JsString& operator=(JsString&&) = delete;

    JSStringRef get() const { return string_; }
    std::string utf8() const;

  private:
    explicit JsString(JSStringRef string) : string_(string) {}
    JSStringRef string_;
};

std::string toUtf8(JSStringRef string);
// The value as String(value) gives it; empty when that throws.
std::string toUtf8(JSContextRef context, JSValueRef value);
JSValueRef makeString(JSContextRef context, std::string_view utf8);

} // namespace vivo::js

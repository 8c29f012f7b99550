/*
 * Converts between UTF-8 text and the engine's UTF-16 strings, with JsString releasing the
 * reference it owns.
 */
#include "bridge/js/JsString.h"

#include "bridge/js/Utf16.h"

namespace vivo::js {

JsString::JsString(std::string_view utf8) {
    const auto units = utf8ToUtf16(utf8);
    // The length is passed explicitly, so a zero unit does not end the string.
    string_ =
        JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
}

JsString::~JsString() {
    // Null after a move, when the reference belongs to the other object.
    if (string_ != nullptr) {
        JSStringRelease(string_);
    }
}

std::string JsString::utf8() const {
    return toUtf8(string_);
}

std::string toUtf8(JSStringRef string) {
    if (string == nullptr) {
        return {};
    }
    const auto* units = reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(string));
    return utf16ToUtf8(std::u16string_view(units, JSStringGetLength(string)));
}

std::string toUtf8(JSContextRef context, JSValueRef value) {
    JSValueRef exception = nullptr;
    const JSStringRef string = JSValueToStringCopy(context, value, &exception);
    if (string == nullptr) {
        return {};
    }
    // The copy is ours to release; the temporary does so once the text is made.
    return JsString::adopt(string).utf8();
}

JSValueRef makeString(JSContextRef context, std::string_view utf8) {
    const JsString string(utf8);
    return JSValueMakeString(context, string.get());
}

} // namespace vivo::js

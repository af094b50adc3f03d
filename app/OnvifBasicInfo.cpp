#include "app/OnvifBasicInfo.h"

#include "platform/host/CodePage.h"
#include "platform/host/ShownText.h"

namespace {

// The words that are not empty, joined by sep.
std::string Joined(std::initializer_list<const std::string*> words, const char* sep) {
    std::string out;
    for (const std::string* word : words)
        if (!word->empty())
            out += (out.empty() ? "" : sep) + *word;
    return out;
}

// A camera's UTF-8 text as the window shows it: made visible as data, in the window code page.
std::string WindowText(const std::string& utf8) {
    std::string local;
    if (!host::Utf16ToLocal(host::Utf8ToUtf16(host::ShownText(utf8)), local))
        return {};
    return local;
}

} // namespace

OnvifBasicInfo BasicInfoOf(const OnvifFacts& facts, const onvif::DeviceInformation* device) {
    std::string firmware = device != nullptr ? device->firmwareVersion : std::string();
    std::string what =
        device != nullptr ? Joined({&device->manufacturer, &device->model}, " ") : std::string();
    if (what.empty())
        what = facts.hardware;
    if (firmware.empty())
        firmware = Joined({&facts.name, &facts.location}, ", ");
    return {WindowText(firmware), WindowText(what)};
}

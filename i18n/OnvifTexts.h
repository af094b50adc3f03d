#pragma once

namespace i18n {

// Shown where Network Setting or IP Match is asked of an ONVIF camera: its settings change through
// its web page or tavlin-scan set. The one "%s" is the camera's address. Window code page; language
// 0..4, anything else gives English.
const char* OnvifSettingsText(int language);

} // namespace i18n

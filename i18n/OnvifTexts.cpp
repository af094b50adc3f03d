/*
 * Gives the notice shown when an ONVIF camera's settings are asked for, in the chosen language.
 * Each notice is a printf format with one %s. Several literals are split right after a hex escape.
 * Without the split, a following character that is a hex digit, such as C or 0, would be read into
 * the escape, and the bytes would change.
 */
#include "i18n/OnvifTexts.h"

#include "i18n/MainTexts.h"

namespace i18n {
namespace {

// English, Traditional Chinese, Simplified Chinese, German, Polish, in the window's code page
// (GB18030; the Chinese texts are GBK).
const char* const kSettingsTexts[kLanguageCount] = {
    "This is an ONVIF camera (%s). Its settings change through its web page or with tavlin-scan set, not "
    "from this window.",
    "\xDF@\xCA\xC7\xD2\xBB\xCC\xA8 ONVIF \x94z\xD3\xB0\x99"
    "C\xA3\xA8%s\xA3\xA9\xA1\xA3\xCB\xFC\xB5\xC4\xD4O\xB6\xA8\xED\x9A\xCD\xB8\xDF^"
    "\xC6\xE4\xBEW\xED\x93\xBB\xF2 tavlin-scan set "
    "\xD7\x83\xB8\xFC\xA3\xAC\x9Fo\xB7\xA8\xD4\xDA\xB4\xCB\xD2\x95\xB4\xB0\xD6\xD0\xD7\x83\xB8\xFC\xA1\xA3",
    "\xD5\xE2\xCA\xC7\xD2\xBB\xCC\xA8 ONVIF "
    "\xC9\xE3\xCF\xF1\xBB\xFA\xA3\xA8%"
    "s\xA3\xA9\xA1\xA3\xCB\xFC\xB5\xC4\xC9\xE8\xD6\xC3\xD0\xE8\xCD\xA8\xB9\xFD\xC6\xE4\xCD\xF8\xD2\xB3\xBB"
    "\xF2 tavlin-scan set "
    "\xB8\xFC\xB8\xC4\xA3\xAC\xCE\xDE\xB7\xA8\xD4\xDA\xB4\xCB\xB4\xB0\xBF\xDA\xD6\xD0\xB8\xFC\xB8\xC4\xA1"
    "\xA3",
    "Dies ist eine ONVIF-Kamera (%s). Ihre Einstellungen \x81"
    "0\x8A"
    "1ndern sich \xA8\xB9"
    "ber ihre Webseite oder mit tavlin-scan set, nicht in diesem Fenster.",
    "To jest kamera ONVIF (%s). Jej ustawienia zmienia si\x81"
    "0\x8E"
    "1 przez jej stron\x81"
    "0\x8E"
    "1 WWW lub poleceniem tavlin-scan set, nie w tym oknie.",
};

} // namespace

const char* OnvifSettingsText(int language) {
    // Any out-of-range value, such as -1 or 7, falls back to column 0, so every int gives a text.
    if (language < 0 || language >= kLanguageCount)
        language = 0;
    return kSettingsTexts[language];
}

} // namespace i18n

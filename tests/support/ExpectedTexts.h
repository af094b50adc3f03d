#pragma once

// The texts the program shows, byte for byte as the window receives them (ASCII, or GBK for the two
// Chinese sets), written out here on their own so that a test compares the program's tables with
// something other than themselves. Languages by index: English, Traditional Chinese, Simplified
// Chinese, German, Polish.
namespace testenv {

// The main window's fourteen text slots, [language][slot].
inline constexpr const char* kMainTexts[5][14] = {
    {
        "Device",
        "IP Address",
        "Name",
        "P2P-ID",
        "IP Brenvik",
        "Language",
        "Refresh",
        "IP Match",
        "Submask not match",
        "Basic Information",
        "Network Setting",
        "Refresh Camera List",
        "Clear Arp Buffer",
        "About Brenvik",
    },
    {
        "\x99\x43\xD0\xCD",
        "IP \xB5\xD8\xD6\xB7",
        "\xD4O\x82\xE4\xC3\xFB",
        "ID\xBE\x8E\xCC\x96",
        "IP \x94z\xD3\xB0\x99\x43\xB9\xA4\xBE\xDF",
        "\xD5Z\xD1\xD4",
        "\xCB\xA2\xD0\xC2",
        "\xD2\xBB\xE6I\xC6\xA5\xC5\xE4",
        "\xD7\xD3\xBEW\xD1\xDA\xB4\x61\xB2\xBB\xC6\xA5\xC5\xE4",
        "\xBB\xF9\xB1\xBE\xD9Y\xD3\x8D",
        "\xBEW\xC2\xB7\xD4O\xB6\xA8",
        "\xCB\xA2\xD0\xC2\x94z\xD3\xB0\x99\x43\xC1\xD0\xB1\xED",
        "\xC7\xE5\xB3\xFD\x41rp\xBE\x8F\xB4\xE6",
        "\xEAP\xEC\xB6\x42renvik",
    },
    {
        "\xBB\xFA\xD0\xCD",
        "IP \xB5\xD8\xD6\xB7",
        "\xC9\xE8\xB1\xB8\xC3\xFB\xB3\xC6",
        "ID\xBA\xC5",
        "IP \xC9\xE3\xCF\xF1\xBB\xFA\xB9\xA4\xBE\xDF",
        "\xD3\xEF\xD1\xD4",
        "\xCB\xA2\xD0\xC2",
        "\xD2\xBB\xBC\xFC\xC6\xA5\xC5\xE4",
        "\xD7\xD3\xCD\xF8\xD1\xDA\xC2\xEB\xB2\xBB\xC6\xA5\xC5\xE4",
        "\xBB\xF9\xB1\xBE\xCA\xF4\xD0\xD4",
        "\xCD\xF8\xC2\xE7\xC5\xE4\xD6\xC3",
        "\xCB\xA2\xD0\xC2\xC9\xE3\xCF\xF1\xBB\xFA\xC1\xD0\xB1\xED",
        "\xC7\xE5\xB3\xFD\x41rp\xBB\xBA\xB4\xE6",
        "\xB9\xD8\xD3\xDA Brenvik",
    },
    {
        "Modell",
        "IP-Adressen",
        "Gertename",
        "P2P-ID",
        "IP Kamera-Tools",
        "Sprache",
        "Aktualisieren",
        "Ein Schl\xA8\xB9sselspiel",
        "Die Teilnetzmaske passt nicht",
        "Grundlegende Eigenschaften",
        "Netzwerkkonfiguration",
        "Aktualisieren Kameraliste",
        "Klar Arp Cache",
        "ber IP-Kamera-Tool",
    },
    {
        "Urzadzenie",
        "Adres IP",
        "Nazwa",
        "P2P ID",
        "Wyszukiwarka",
        "Jezyk",
        "Odswiez",
        "Szukaj",
        "Nieprawidlowa maska",
        "Informacje podstawowe",
        "Ustawienia sieciowe",
        "Odswiez liste",
        "Wyczysc bufor ARP",
        "O aplikacji",
    },
};

// The network-setting dialog, [language][n]: controls 1010, 1022 to 1028, 1013, 1021, then the title.
inline constexpr int kNetCfgTextIds[10] = {1010, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1013, 1021};
inline constexpr const char* kNetCfgTexts[5][11] = {
    {"DHCP", "IP Addr", "Submask", "Gateway", "DNS ", "Http Port", "User", "Password", "OK", "Cancel",
     "Network Setting"},
    {"\xD7\xD4\x84\xD3\xAB\x40\xC8\xA1 IP \xD4O\xB6\xA8", "IP \xB5\xD8\xD6\xB7",
     "\xD7\xD3\xBEW\xD1\xDA\xB4\x61", "\xBEW\xE9v", "DNS \xCB\xC5\xB7\xFE\xC6\xF7", "Http \xB6\xCB\xBF\xDA",
     "\xD3\xC3\x91\xF4\xC3\xFB", "\xC3\xDC\xB4\x61", "\xB4\x5F\xB6\xA8", "\xC8\xA1\xCF\xFB",
     "\xBEW\xBDj\xD4O\xB6\xA8"},
    {"\xD7\xD4\xB6\xAF\xBB\xF1\xC8\xA1 IP \xC9\xE8\xD6\xC3", "IP \xB5\xD8\xD6\xB7",
     "\xD7\xD3\xCD\xF8\xD1\xDA\xC2\xEB", "\xCD\xF8\xB9\xD8", "DNS \xB7\xFE\xCE\xF1\xC6\xF7",
     "Http \xB6\xCB\xBF\xDA", "\xD3\xC3\xBB\xA7\xC3\xFB", "\xC3\xDC\xC2\xEB", "\xC8\xB7\xB6\xA8",
     "\xC8\xA1\xCF\xFB", "\xCD\xF8\xC2\xE7\xC5\xE4\xD6\xC3"},
    {"Automatische IP-Einstellungen erhalten", "IP-Adressen", "Subnet Mask", "Tor", "DNS Server", "Http Port",
     "Benutzername", "Passwort", "bestimmen", "stornieren", "Netzwerkkonfiguration"},
    {"DHCP", "Adres IP", "Maska podsieci", "Brama", "DNS", "Port http", "Uzytkownik", "Haslo", "OK", "Anuluj",
     "Ustawienia sieci"},
};

// The basic-information dialog, [language][n]: controls 1015, 1016, 1007, then the title. German
// (index 3) has texts of its own choosing here, tested apart.
inline constexpr int kBaseParamTextIds[3] = {1015, 1016, 1007};
inline constexpr const char* kBaseParamTexts[5][4] = {
    {"System Version", "App Version", "OK", "Basic Infomation"},
    {"\xCF\xB5\xBDy\xB9\xCC\xBC\xFE\xB0\xE6\xB1\xBE", "\x91\xAA\xD3\xC3\xB9\xCC\xBC\xFE\xB0\xE6\xB1\xBE",
     "\xB4\x5F\xB6\xA8", "\xBB\xF9\xB1\xBE\x8C\xD9\xD0\xD4"},
    {"\xCF\xB5\xCD\xB3\xB9\xCC\xBC\xFE\xB0\xE6\xB1\xBE", "\xD3\xA6\xD3\xC3\xB9\xCC\xBC\xFE\xB0\xE6\xB1\xBE",
     "\xC8\xB7\xB6\xA8", "\xBB\xF9\xB1\xBE\xCA\xF4\xD0\xD4"},
    {nullptr, nullptr, nullptr, nullptr},
    {"Wersja systemu", "Wersja programu", "OK", "Informacje"},
};

} // namespace testenv

// Every text of the setup menu, in one place.
#pragma once

namespace setup_msg
{

inline constexpr const char *domain = "setup";
inline constexpr const char *locale_dir = "/usr/share/locale";
inline constexpr const char *not_root = "\nERROR - You must be root to run setup.\n";
inline constexpr const char *help_line =
    "    <Tab>/<Alt-Tab> between elements  |    Use <Enter> to edit a selection";
// The padded version makes this 24 + 28 = 52 characters, so the 22 of the notice after it end at
// 74, within the 80 that setup.cpp's buffer holds.
inline constexpr const char *title_format = "Text Mode Setup Utility %-28s";
inline constexpr const char *version = "1.8";
inline constexpr const char *notice = "(C) 2002 Merovia Linux";
inline constexpr const char *window_title = "Choose a Tool";
inline constexpr const char *run_button = "Run Tool";
inline constexpr const char *quit_button = "Quit";

// Captions of the tool table's rows, spaces included (shown translated).
inline constexpr const char *captions[10] = {
    " Authentication configuration ",
    " Firewall configuration ",
    " Keyboard configuration ",
    " Mouse configuration ",
    " Network configuration ",
    " Printer configuration ",
    " System services ",
    " Sound card configuration ",
    " Timezone configuration ",
    " X configuration ",
};

} // namespace setup_msg

// The viewer application's own texts (warnings, debug lines, the version),
// in one place.  Texts shown to the user go through i18n where they are used.
#pragma once

namespace telvan_msg
{

// Shown in the about data, the window caption and the "not available" message, so a new version
// number is entered only here.
inline constexpr const char *version = "2.2.2";
// Passed to qWarning as the format itself, so its one %d must keep matching the int argument. Both
// ends of the range are accepted.
inline constexpr const char *shift_range = "argument %d not in range -8192 ... 8192";
// The window also lets 0 through without this warning, since 0 there means that no depth was
// given.
inline constexpr const char *bpp_values = "argument %d not one of 8, 15, 16, 24, 32";
inline constexpr const char *tunerprep_not_started = "telvan: couldn't start tunerprep!";
inline constexpr const char *tunerprep_trouble =
    "telvan: tunerprep had some trouble, trying to continue anyway.";
// Serves as both the bus service and the interface name in the Inhibit and UnInhibit calls.
inline constexpr const char *screen_saver_service = "org.freedesktop.ScreenSaver";
inline constexpr const char *screen_saver_object = "/ScreenSaver";
inline constexpr const char *screen_saver_found = "Found KDE screen saver";
inline constexpr const char *no_screen_saver =
    "No KDE screen saver found. Assuming standard X saver.";
inline constexpr const char *screen_saver_failed =
    "KDE Saver: Failed! There was some error in dcop communication";
inline constexpr const char *vidmode_supported =
    "main: X-Server supports VidMode extension (version %d, %d)";
inline constexpr const char *aspect_unsupported = "main: unsupported value for aspect ratio: %d";
inline constexpr const char *aspect_fix_unsupported = "main: Unsupported aspect ratio fix %d";
// The %s takes the path as a char pointer made by qPrintable; a QString cannot be passed here
// directly.
inline constexpr const char *cannot_load_channels = "main: Can't load program-file %s";
inline constexpr const char *cannot_import_channels = "main: Can't load programs from file %s";
inline constexpr const char *xawtv_parse_error = "main: xawtv: parse error %s:%s in %s";
inline constexpr const char *xawtv_section_parse_error =
    "main: xawtv: parse error %s:%s in file: %s";
inline constexpr const char *xawtv_ignored_tag = "main: scan xawtv: ignored tag: %s";
inline constexpr const char *insert_failed = "main: channel_list.insert == false";
// The three prefixes carry their own trailing space, and the message handler adds the line end.
inline constexpr const char *fatal_prefix = "Fatal: ";
inline constexpr const char *warning_prefix = "Warning: ";
inline constexpr const char *debug_prefix = "Debug: ";

} // namespace telvan_msg

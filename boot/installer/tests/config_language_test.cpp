// Configuration lines -> accepted, or the exact warning of the syntax check.
#include "passes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct line_case {
    const char *section; // header line, or "" for none
    const char *line;
    std::string warning; // "" when the line is accepted
};

std::string check(const std::string &text, unsigned *warnings = nullptr)
{
    syntax_check c(text);
    testing::internal::CaptureStderr();
    c.parse();
    if (warnings)
        *warnings = c.warnings();
    return testing::internal::GetCapturedStderr();
}

std::string syntax_at(unsigned col)
{
    return "Warning: syntax error! Line: 2, Col: " + std::to_string(col) + "\n";
}

const char *unexpected = "Warning: unexpected command! Line: 2\n";

class config_lines : public testing::TestWithParam<line_case>
{
};

TEST_P(config_lines, check_as_expected)
{
    const line_case &c = GetParam();
    std::string text = std::string(c.section) + "\n" + c.line + "\n";
    EXPECT_EQ(check(text), c.warning) << "line: " << c.line;
}

// clang-format off
const line_case cases[] = {  // NOLINT: built once at start-up
    // headers and sections
    {"", "[ my os @ My OS ]", ""},
    {"", "[BOOTMGR] trailing", syntax_at(11)},
    {"", "[BOOTMGR   # a comment", syntax_at(23)},
    {"", "[BOOTMGR]   # a comment", ""},
    {"", "icon linux", unexpected},
    {"[COMMENT]", "anything \"at all ' here", ""},
    {"[COMMENT]", "[linux]", ""},
    // entry keywords
    {"[linux]", "icon linux", ""},
    {"[linux]", "ICON Linux 3", ""},
    {"[linux]", "icon linux 4", syntax_at(13)},
    {"[linux]", "icon beos", syntax_at(10)},
    {"[linux]", "icon", syntax_at(5)},
    {"[linux]", "password 1234", ""},
    {"[linux]", "password \"1234\"", syntax_at(10)},
    {"[linux]", "password 4294967295", ""},
    {"[linux]", "password 4294967296", syntax_at(20)},
    {"[linux]", "password 12a", syntax_at(13)},
    {"[COMMON]", "icon linux", unexpected},
    {"[COMMON]", "password 1", unexpected},
    {"[$hidden]", "icon linux", unexpected},
    {"[-x]", "quiet on", ""},
    {"[linux]", "active 1 2-3 c:", ""},
    {"[linux]", "active", syntax_at(7)},
    {"[linux]", "active 2-", syntax_at(10)},
    {"[linux]", "active cd:", syntax_at(11)},
    {"[linux]", "hide", ""},
    {"[linux]", "hide 1 d:", ""},
    {"[linux]", "lba yes", ""},
    {"[linux]", "lba maybe", syntax_at(10)},
    {"[linux]", "numlock 1", syntax_at(9)},
    {"[linux]", "copy c:\\a c:\\b -d:5", ""},
    {"[linux]", "copy c:\\a c:\\b -D:5", ""},
    {"[linux]", "copy c:\\a c:\\b -d5", syntax_at(19)},
    {"[linux]", "copy c:\\a c:\\b -x:5", syntax_at(20)},
    {"[linux]", "copy c:\\a c:\\b x", syntax_at(16)},
    {"[linux]", "update /boot/file c:\\file", ""},
    {"[linux]", "copy -a c:\\b", syntax_at(6)},
    {"[linux]", "delete c:\\x", ""},
    {"[linux]", "delete /x", syntax_at(10)},
    {"[linux]", "echo \"anything ' goes", ""},
    {"[linux]", "force some text here", ""},
    {"[linux]", "force \"quoted text\"", ""},
    {"[linux]", "force it's", syntax_at(7)},
    {"[linux]", "force", syntax_at(6)},
    {"[linux]", "initrd initrd.img", ""},
    {"[linux]", "initrd", syntax_at(7)},
    {"[linux]", "kernel /boot/vmlinuz root=/dev/hda1 \"quoted\" ro", ""},
    {"[linux]", "kernel \"/boot/my kernel\" ro", ""},
    {"[linux]", "kernel \"/boot/unterminated ro", syntax_at(8)},
    {"[linux]", "keyboard rate=10 delay=min", ""},
    {"[linux]", "keyboard DELAY=MAX", ""},
    {"[linux]", "keyboard rate=1 rate=2", syntax_at(23)},
    {"[linux]", "keyboard", syntax_at(9)},
    {"[linux]", "keyboard speed=1", syntax_at(17)},
    {"[linux]", "rename c:\\a c:\\b", ""},
    {"[linux]", "rename c:\\a", syntax_at(12)},
    {"[linux]", "restart", ""},
    {"[linux]", "restart now", syntax_at(9)},
    {"[linux]", "setlfn c:\\a longname", ""},
    {"[linux]", "setlfn c:\\a -x", syntax_at(13)},
    {"[linux]", "sysboot 1", ""},
    {"[linux]", "sysboot c: -os2", ""},
    {"[linux]", "sysboot c:\\bootsect.dos 1 -w", ""},
    {"[linux]", "sysboot /boot/bs.img -mbr", ""},
    {"[linux]", "sysboot /boot/bs.img 1 -mbr", syntax_at(28)},
    {"[linux]", "sysboot /boot/bs.img -w", syntax_at(24)},
    {"[linux]", "sysboot *nt*", ""},
    {"[linux]", "sysboot 1 -ms71 -x", syntax_at(19)},
    {"[linux]", "vga ask", ""},
    {"[linux]", "vga 769", ""},
    {"[linux]", "vga huge", syntax_at(9)},
    {"[linux]", "frobnicate 1", unexpected},
    {"[linux]", "icon# comment", syntax_at(5)},
    {"[linux]", "restart# comment", ""},
    {"[linux]", "icon1 linux", syntax_at(5)},
    {"[linux]", "\"just a quoted line\"", ""},
    {"[linux]", "1 2 3", syntax_at(1)},
    {"[linux]", "kernel \"/a#b\" # comment \"x", ""},
    {"[linux]", "kernel /a'b", syntax_at(8)},
    {"[linux]", "kernel \"a\"\"b\"c", syntax_at(8)},
    // separator
    {"[SEPARATOR]", "icon dos", ""},
    {"[SEPARATOR]", "quiet on", unexpected},
    // boot manager
    {"[BOOTMGR]", "admpass 7", ""},
    {"[BOOTMGR]", "align center", ""},
    {"[BOOTMGR]", "clock 24", ""},
    {"[BOOTMGR]", "clock off", ""},
    {"[BOOTMGR]", "clock 13", syntax_at(9)},
    {"[BOOTMGR]", "default linux", ""},
    {"[BOOTMGR]", "mouse", ""},
    {"[BOOTMGR]", "mouse on -c1 -t:ms2", ""},
    {"[BOOTMGR]", "mouse -t:ps2", ""},
    {"[BOOTMGR]", "mouse off -c1", syntax_at(11)},
    {"[BOOTMGR]", "mouse -c1 -t:ps2", syntax_at(17)},
    {"[BOOTMGR]", "mouse -c1 -c2", syntax_at(14)},
    {"[BOOTMGR]", "palette grey", ""},
    {"[BOOTMGR]", "path c:\\boot", ""},
    {"[BOOTMGR]", "timeout 10", ""},
    {"[BOOTMGR]", "timeout no", ""},
    {"[BOOTMGR]", "video text", ""},
    {"[BOOTMGR]", "video colour", syntax_at(13)},
    {"[BOOTMGR]", "icon linux", unexpected},
    // installer settings
    {"[ACTIVATOR]", "biosnum 1", ""},
    {"[ACTIVATOR]", "bootfile /boot/other.map", ""},
    {"[ACTIVATOR]", "copy /boot/splash.pcx splash.pcx", ""},
    {"[ACTIVATOR]", "copy /boot/splash.pcx", syntax_at(22)},
    {"[ACTIVATOR]", "encoding ibm866", ""},
    {"[ACTIVATOR]", "language ru extra", syntax_at(13)},
    {"[ACTIVATOR]", "writeboot on", ""},
    {"[ACTIVATOR]", "writembr 1", syntax_at(10)},
    {"[ACTIVATOR]", "kernel /boot/vmlinuz", unexpected},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(table, config_lines, testing::ValuesIn(cases));

TEST(config_text, crlf_and_missing_final_newline_parse_alike)
{
    const std::string lf = "[linux]\nkernel /vmlinuz ro\nicon linux 9\n[BOOTMGR]\nvideo text";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(check(lf), "Warning: syntax error! Line: 3, Col: 13\n");
    EXPECT_EQ(check(crlf), check(lf));
    EXPECT_EQ(check(lf + "\n"), check(lf));
}

TEST(config_text, tab_advances_column_to_next_multiple_of_eight)
{
    EXPECT_EQ(check("[linux]\n\ticon\tbeos\n"), "Warning: syntax error! Line: 2, Col: 21\n");
}

TEST(config_text, very_long_line_is_checked_like_any_other)
{
    std::string arg(1 << 20, 'a');
    EXPECT_EQ(check("[linux]\nkernel /vmlinuz " + arg + "\n"), "");
    EXPECT_EQ(check("[linux]\nicon " + arg + "\n"),
              "Warning: syntax error! Line: 2, Col: 1048582\n");
}

TEST(config_text, quote_first_line_with_more_on_it_ends_the_parse)
{
    syntax_check c("[linux]\n\"a\" b\n");
    EXPECT_THROW(c.parse(), config_file::bad_argument);
}

TEST(config_text, every_broken_line_is_reported)
{
    unsigned n = 0;
    std::string err = check("[linux]\nicon x\nnokeyword\n[COMMON]\nicon linux\n", &n);
    EXPECT_EQ(err, "Warning: syntax error! Line: 2, Col: 7\n"
                   "Warning: unexpected command! Line: 3\n"
                   "Warning: unexpected command! Line: 5\n");
    EXPECT_EQ(n, 3u);
}

} // namespace

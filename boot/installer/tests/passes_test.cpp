// The passes over the configuration text: ACTIVATOR settings, the file-name
// rewrite and recoding.
#include "passes.h"
#include "recode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

TEST(active_params, later_lines_replace_earlier_and_copy_enters_file_table)
{
    file_table files;
    active_params a("[ACTIVATOR]\npath /a\npath /b\nwritembr on\nbiosnum 2\nlanguage ru\n"
                    "copy /boot/x.pcx SPLASH.PCX\nmbrdev /dev/hdb\nbootfile /m.map\n",
                    files);
    a.parse();
    EXPECT_EQ(a.path_value, "/b");
    EXPECT_EQ(a.writembr_value, true);
    EXPECT_FALSE(a.writeboot_value.has_value());
    EXPECT_EQ(a.biosnum_value, 0x81);
    EXPECT_EQ(a.language_value, "RU");
    EXPECT_EQ(a.mbrdev_value, "/dev/hdb");
    EXPECT_EQ(a.bootfile_value, "/m.map");
    ASSERT_EQ(files.entries().count("/boot/x.pcx"), 1u);
    EXPECT_EQ(files.entries().at("/boot/x.pcx").name, "SPLASH.PCX");
}

TEST(active_params, doubled_quote_in_a_quoted_value_reads_as_one)
{
    file_table files;
    active_params a("[ACTIVATOR]\npath \"/my \"\"odd\"\" dir\"\nmbrdev \"\"\"\"\n", files);
    a.parse();
    EXPECT_EQ(a.path_value, "/my \"odd\" dir");
    EXPECT_EQ(a.mbrdev_value, "\"");
}

TEST(active_params, malformed_line_sets_nothing)
{
    file_table files;
    active_params a("[ACTIVATOR]\nwritembr on extra\npath\n", files);
    a.parse();
    EXPECT_FALSE(a.writembr_value.has_value());
    EXPECT_FALSE(a.path_value.has_value());
}

TEST(replace_filenames, linux_names_become_map_names_and_rest_of_line_stays)
{
    file_table files;
    replace_filenames r("[a]\nkernel \"/boot/my kernel\" root=/dev/hda1 # c\r\n"
                        "initrd /boot/initrd.img\n"
                        "[b]\nkernel /boot/my\\ kernel\ncopy c:\\x c:\\y\n"
                        "[c]\nkernel \"/boot/my kernel\" quiet\nsysboot /boot/bs.img -mbr\n",
                        files);
    r.parse();
    EXPECT_EQ(r.text(), "[a]\nkernel x1.bin root=/dev/hda1 # c\r\n"
                        "initrd x2.bin\n"
                        "[b]\nkernel x3.bin kernel\ncopy c:\\x c:\\y\n"
                        "[c]\nkernel x1.bin quiet\nsysboot x4.bin -mbr\n");
    EXPECT_EQ(files.entries().size(), 4u);
}

TEST(replace_filenames, name_that_needs_quotes_is_written_quoted)
{
    file_table files;
    files.add("/k", "1st \"x\".bin");
    replace_filenames r("[a]\nkernel /k ro\ninitrd /k\n", files);
    r.parse();
    EXPECT_EQ(r.text(), "[a]\nkernel \"1st \"\"x\"\".bin\" ro\ninitrd \"1st \"\"x\"\".bin\"\n");
}

TEST(file_table, made_up_keys_and_first_name_stays)
{
    file_table t;
    EXPECT_EQ(t.add("").name, "x1.bin");
    EXPECT_EQ(t.add("", "mrvldr.cfg").name, "mrvldr.cfg");
    EXPECT_EQ(t.add("/a", "A.BIN").name, "A.BIN");
    EXPECT_EQ(t.add("/a", "B.BIN").name, "A.BIN");
    EXPECT_EQ(t.entries().count("1/"), 1u);
    EXPECT_EQ(t.entries().count("2/"), 1u);
}

TEST(recode, code_pages_round_trip_and_bad_bytes_become_question_marks)
{
    std::string text = "\xcf\xf0\xe8"; // "При" in CP1251
    EXPECT_TRUE(recode(text, "CP1251", "UTF8"));
    EXPECT_EQ(text, "\xd0\x9f\xd1\x80\xd0\xb8");
    EXPECT_TRUE(recode(text, "UTF8", "IBM866"));
    EXPECT_EQ(text, "\x8f\xe0\xa8");

    std::string bad = "ok\xff\xfe!";
    EXPECT_FALSE(recode(bad, "UTF8", "IBM437"));
    EXPECT_EQ(bad, "ok?"
                   "?!");

    std::string kept = "unchanged";
    EXPECT_FALSE(recode(kept, "NO-SUCH-CODE-PAGE", "UTF8"));
    EXPECT_EQ(kept, "unchanged");

    std::string big(100000, 'a');
    EXPECT_TRUE(recode(big, "UTF8", "SJIS"));
    EXPECT_EQ(big.size(), 100000u);
    EXPECT_STREQ(code_page_of("JP"), "SJIS");
    EXPECT_STREQ(code_page_of("PL"), "IBM852");
    EXPECT_STREQ(code_page_of("."), "IBM437");
}

TEST(windows_setup_text, parses_clean_and_takes_its_settings)
{
    std::ifstream in(MRVLDR_FIXTURES "/winsetup.conf", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    ASSERT_NE(text.find("\r\n"), std::string::npos);

    syntax_check c(text);
    testing::internal::CaptureStderr();
    c.parse();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    file_table files;
    active_params a(text, files);
    a.parse();
    EXPECT_EQ(a.writembr_value, true);
    EXPECT_EQ(a.writeboot_value, false);
    EXPECT_EQ(a.language_value, ".");

    replace_filenames r(text, files);
    r.parse();
    EXPECT_NE(r.text().find("kernel x1.bin root=/dev/ramdisk rw\r\n"), std::string::npos);
    EXPECT_NE(r.text().find("initrd x2.bin\r\n"), std::string::npos);
    EXPECT_NE(r.text().find("sysboot *nt*\r\n"), std::string::npos);
    EXPECT_EQ(files.entries().size(), 2u);
}

} // namespace

// The server configuration's records: locations, snapshots and the files of
// a snapshot, with broken and unsafe entries.
#include "engine/vdServerConfig.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>

using enginetest::FixturePath;
using enginetest::WriteFile;

namespace
{

TEST(ServerConfig, RecordsOfTheFixture)
{
    vdConfig config;
    ASSERT_TRUE(config.Init("", FixturePath("vdConfig").c_str()));

    std::vector<ConfigLocation> locations;
    int selected = -1;
    ASSERT_TRUE(ReadConfigLocations(config, locations, selected));
    ASSERT_EQ(locations.size(), 4u);
    EXPECT_EQ(selected, 1);
    struct Expected {
        int protocol;
        const char *host, *path, *description;
    } expected[] = {{1, "127.0.0.2", "/pub/merovia", "First mirror"},
                    {2, "ftp.example.org", "/mirrors/merovia", "FTP mirror"},
                    {0, "mirror.example.net", "/merovia", "No scheme"},
                    {2, "bare.example.org", "", "FTP without path"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(locations[i].protocol, expected[i].protocol) << i;
        EXPECT_EQ(locations[i].host, expected[i].host) << i;
        EXPECT_EQ(locations[i].path, expected[i].path) << i;
        EXPECT_EQ(locations[i].description, expected[i].description) << i;
    }

    std::vector<ConfigSnapshot> snapshots;
    ASSERT_TRUE(ReadConfigSnapshots(config, snapshots));
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[1].path, "/i386/rc2");
    EXPECT_EQ(snapshots[1].description, "Release candidate 2");

    std::vector<ConfigFile> files;
    ASSERT_TRUE(ReadConfigFiles(config, "/i386/rc2", files));
    ASSERT_EQ(files.size(), 5u);
    EXPECT_TRUE(files[0].image);
    EXPECT_EQ(files[0].directory, "/images/");
    EXPECT_EQ(files[0].name, "merovia.img1");
    EXPECT_EQ(files[0].checksum, "0123456789abcdef0123456789ABCDEF");
    EXPECT_EQ(files[0].checksumFile, "merovia.img1.md5");
    ASSERT_EQ(files[0].subImages.size(), 2u);
    EXPECT_EQ(files[0].subImages[1].name, "drivers.img");
    EXPECT_EQ(files[0].subImages[1].offset, 1474560u);
    EXPECT_EQ(files[0].subImages[1].size, 1474560u);
    EXPECT_TRUE(files[1].image);
    EXPECT_FALSE(files[2].image);
    EXPECT_EQ(files[2].directory, "/RedHat/base/");
    EXPECT_EQ(files[2].name, "hdlist");
    EXPECT_FALSE(files[2].infoError);
    EXPECT_TRUE(files[3].infoError); // its checksum is no MD5 text
    EXPECT_EQ(files[4].directory, "/");
    EXPECT_EQ(files[4].name, "md5sums");
    EXPECT_FALSE(ReadConfigFiles(config, "/i386/rc1", files)); // no such section
}

TEST(ServerConfig, UnsafeNamesAreInformationErrors)
{
    vdConfig config;
    ASSERT_TRUE(config.Init("", FixturePath("vdConfig.evil").c_str()));
    std::vector<ConfigFile> files;
    ASSERT_TRUE(ReadConfigFiles(config, "/evil", files));
    ASSERT_EQ(files.size(), 5u);
    EXPECT_TRUE(files[0].infoError); // "..\evil"
    EXPECT_TRUE(files[1].infoError); // "c:evil"
    EXPECT_TRUE(files[2].infoError); // its checksum file "..\evil.md5"
    EXPECT_TRUE(files[3].infoError); // its sub-image "..\..\boot.img"
    EXPECT_TRUE(files[4].infoError); // an empty name
}

TEST(ServerConfig, BrokenSections)
{
    const std::string path = "broken.ini";
    struct Case {
        std::string text;
        bool locations, snapshots, files;
    } cases[] = {
        // Count promises more than the section holds.
        {"[Locations]\nCount=3\nURL0=http://a/\nURL1=http://b/\n[Snapshots]\nCount=2\n"
         "Snapshot0=/s\n[/s]\nCount=2\nPackage0=/x\n",
         false, false, false},
        // No host; a count that is no number.
        {"[Locations]\nCount=1\nURL0=http:///path\n[Snapshots]\nCount=x\n[/s]\nCount=1\n"
         "Image0=/merovia.img\nImage0SubImageCount=1\nImage0SubImage0=a\n",
         false, true, true},
        // A value longer than a value field is missing, not cut.
        {("[Locations]\nCount=1\nURL0=http://" + std::string(260, 'h') +
          "\n[Snapshots]\nCount=0\n[/s]\nCount=1\nPackage0=/" + std::string(250, 'p') + "\n"),
         false, true, false},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteFile(path, c.text));
        vdConfig config;
        ASSERT_TRUE(config.Init(nullptr, path.c_str()));
        std::vector<ConfigLocation> locations;
        std::vector<ConfigSnapshot> snapshots;
        std::vector<ConfigFile> files;
        int selected = 0;
        EXPECT_EQ(ReadConfigLocations(config, locations, selected), c.locations) << c.text;
        EXPECT_EQ(ReadConfigSnapshots(config, snapshots), c.snapshots) << c.text;
        EXPECT_EQ(ReadConfigFiles(config, "/s", files), c.files) << c.text;
        if (c.files) {
            EXPECT_TRUE(files[0].infoError) << "sub-image without offset and size";
        }
    }
    std::remove(path.c_str());
}

} // namespace

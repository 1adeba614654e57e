// The linked tables are what the generator writes: regenerating them
// changes nothing.
#include "blocks/fax_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::map<std::string, std::vector<float>> generated()
{
    std::map<std::string, std::vector<float>> tables;
    FILE *p = popen(FAX_MKTABLES_PATH, "r");
    if (!p)
        return tables;
    std::string text;
    std::array<char, 4096> buf;
    size_t got;
    while ((got = fread(buf.data(), 1, buf.size(), p)) > 0)
        text.append(buf.data(), got);
    pclose(p);
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        const size_t name = line.find("const float ");
        if (name != std::string::npos) {
            current = line.substr(name + 12, line.find('[') - name - 12);
            continue;
        }
        if (line.rfind("}", 0) == 0)
            current.clear();
        if (current.empty())
            continue;
        std::istringstream values(line);
        std::string v;
        while (values >> v)
            tables[current].push_back(std::strtof(v.c_str(), nullptr));
    }
    return tables;
}

TEST(FaxTables, RegeneratingThemChangesNothing)
{
    const auto tables = generated();
    struct Linked {
        const char *name;
        const float *data;
        size_t size;
    } linked[] = {
        {"QRK_cos_table", faxdsp::QRK_cos_table, 256},
        {"QRK_sin_table", faxdsp::QRK_sin_table, 256},
        {"QRK_atan_table", faxdsp::QRK_atan_table, 257},
        {"MRF_COEFFS", faxdsp::MRF_COEFFS, 270},
        {"MRF_TX_COEFFS", faxdsp::MRF_TX_COEFFS, 300},
    };
    ASSERT_EQ(tables.size(), std::size(linked));
    for (const Linked &t : linked) {
        const auto it = tables.find(t.name);
        ASSERT_NE(it, tables.end()) << t.name;
        ASSERT_EQ(it->second.size(), t.size) << t.name;
        for (size_t i = 0; i < t.size; ++i)
            EXPECT_EQ(it->second[i], t.data[i]) << t.name << "[" << i << "]";
    }
}

TEST(FaxTables, EntriesAsGiven)
{
    EXPECT_FLOAT_EQ(faxdsp::QRK_cos_table[0], 1.0f);
    EXPECT_NEAR(faxdsp::QRK_cos_table[255], 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(faxdsp::QRK_sin_table[255], 1.0f);
    EXPECT_FLOAT_EQ(faxdsp::QRK_atan_table[255], static_cast<float>(M_PI / 4));
    EXPECT_EQ(faxdsp::QRK_atan_table[256], faxdsp::QRK_atan_table[255]);
    EXPECT_FLOAT_EQ(faxdsp::QRK_atan_table[1], static_cast<float>(std::atan(1.0 / 255)));
}

} // namespace

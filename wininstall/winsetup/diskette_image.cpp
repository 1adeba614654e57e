// Where a diskette image of the CD lies.
#include "setup.h"

namespace winsetup
{

bool FindDisketteImage(const std::string &drive, const std::string &image, std::string *path)
{
    const std::string folder =
        FileExists(drive + "\\boot\\boot.cd", false) ? "\\boot\\" : "\\floppy\\";
    if (FileExists(drive + folder + image, false)) {
        *path = drive + folder + image;
        return true;
    }
    if (FileExists(image, false)) {
        *path = image;
        return true;
    }
    return false;
}

} // namespace winsetup

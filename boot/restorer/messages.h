// Every text of mbrundo, in one place.
#pragma once

namespace messages
{
constexpr const char *title = "MBR Restoration";
constexpr const char *question = "Do you want to restore Master Boot Record (MBR)?";
// The \a marks come in pairs around part of a text, here the Y; on the screen they do not show.
constexpr const char *yes = "\aY\aes";
constexpr const char *no = "\aN\ao";
constexpr const char *restored =
    "\aMBR successfully restored.\a\n\nPlease remove diskette from the floppy drive.";
constexpr const char *not_restored =
    "\aUnable to restore MBR.\a\n\nPlease remove diskette from the floppy drive.";
// The other two results end with this same sentence; the terminal tests wait for its start.
constexpr const char *remove_diskette = "Please remove diskette from the floppy drive.";
constexpr const char *ok = "O\aK\a";
constexpr const char *backup_file = "mbrback.dat";
} // namespace messages

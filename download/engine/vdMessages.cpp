#include "vdMessages.h"

// Texts of the status messages; "%s" is the file worked on, "%lu" megabytes.
const char *const kEngineMessages[kEngineMessageCount] = {
    /*  0 */ "Fatal error - not enough memory! Please quit the program and try to free some "
             "additional memory.",
    /*  1 */ "VantorDownload is resolving location hostname(s), please wait...",
    /*  2 */
    "Unable to resolve locations! Either network is unaccessable or wrong custom server names were "
    "entered.",
    /*  3 */
    "Unable to resolve proxy! Either network is unaccessable or wrong proxy hostname was entered.",
    /*  4 */ "Contacting Merovia sites, please wait...",
    /*  5 */ "Merovia sites have been contacted successfully!",
    /*  6 */
    "Error! Can't download configuration file from no one of Merovia sites! Please try again "
    "later...",
    /*  7 */ "VantorDownload is retrieving information about the package files...",
    /*  8 */ "VantorDownload successfully downloadeded information about package files",
    /*  9 */ "VantorDownload is retrieving information about the file %s...",
    /* 10 */ "VantorDownload successfully downloadeded information about the file %s!",
    /* 11 */ "Downloading file %s...",
    /* 12 */ "Error occured while downloading the file '%s'!",
    /* 13 */
    "There is not enough free space on the current device. In order to download all the required "
    "data files you will need approximately %luMb of free space. You could choose another download "
    "directory or you can continue download process until no free space left on this device. In "
    "the latter case you will have to free manually about %luMb and resume the download process "
    "later. Do you want to continue download?",
    /* 14 */ "File %s downloaded!",
    /* 15 */
    "Error! A error while trying to access or change file attributes has occured. Press 'Cancel' "
    "to postpone the download and try again later.",
    /* 16 */ "Assembling file %s, please wait...",
    /* 17 */
    "Error! VantorDownload detected that another application accesses one of the files to be "
    "downloaded. Please ensure there is no such processes exist and then resume the download.",
    /* 18 */
    "A read error has occurred. Press 'Back' to change download directory and try again. Press "
    "'Cancel' to postpone the download and try again later.",
    /* 19 */
    "A write error has occurred. Press 'Back' to change download directory and try again. Press "
    "'Cancel' to postpone the download and try again later.",
    /* 20 */
    "A error occured while closing file. Press 'Cancel' to postpone the download and try again "
    "later.",
    /* 21 */
    "Error! Disk is full. Press Back to change download directory and try again. Press Cancel to "
    "postpone the download and try again later.",
    /* 22 */ "Allocating disk space for the %s file, please wait...",
    /* 23 */ "Disk space for the %s file successfully allocated.",
    /* 24 */ "Error allocating disk space for the %s file!",
    /* 25 */ "Error connecting to server!",
    /* 26 */
    "Server error occured: either server hasn't been properly configured or it has incorrect "
    "information about the %s file.",
    /* 27 */ "general network or server error occured.",
    /* 28 */ "The file %s has not been found on the specified server(s).",
    /* 29 */ "Attempting to download checksum information...",
    /* 30 */
    "In order to verify consistency of downloaded files VantorDownload needs md5sums file to be "
    "present on the server. This file is not found on download locations you have selected. This "
    "may indicate that mirroring process has not been finished yet.\r\nDo you want to continue "
    "download without verifying files consistency?",
    /* 31 */
    "In order to verify consistency of downloaded files VantorDownload needs md5sums file to be "
    "present on the server. This file contains incorrect data and can't be used. This may indicate "
    "that mirroring process has not been finished yet or that choosen mirrors have wrong or "
    "incomplete information.\r\nDo you want to continue download without verifying files "
    "consistency?",
    /* 32 */ "Checksum information successfully downloaded!",
    /* 33 */ "Finalizing download process...",
    /* 34 */
    "All files have been successfully downloaded and verified!\r\nPress 'Install now' to install "
    "Merovia or 'Cancel' to postpone the installation.",
    /* 35 */
    "All files have been successfully downloaded!\r\nPress 'Install now' to install Merovia or "
    "'Cancel' to postpone the installation.",
    /* 36 */
    "Package integrity check of file %s failed. Please remove this corrupted file manually and "
    "then restart download. If the problem repeats permanently, consult Merovia websites and/or "
    "support facility.",
    /* 37 */
    "Package integrity check of file %s failed. Please remove this corrupted file manually and "
    "then restart the download.",
    /* 38 */ "Checking integrity of %s...",
    /* 39 */ "Integrity check of %s successfully finished!",
    /* 40 */ "Redownloading corrupted parts of %s file...",
    /* 41 */ "Checking integrity of redownloaded parts of %s file...",
    /* 42 */ "Reassembling file %s, please wait...",
    /* 43 */ "Error gunzip file %s! Possible cause: out of free space.",
    /* 44 */ "This proxy requires authorization",
    /* 45 */ "Contacting choosed Merovia mirrors, please wait...",
    /* 46 */ "Attempting to download file %s...",
    /* 47 */ "File %s already exist, download skipped",
    /* 48 */ "Download process successfully finished!",
    /* 49 */
    "A network error occured: could not connect to Merovia sites. Please try again later and if "
    "the problem persists, please contact your network administrator.",
    /* 50 */
    "Download failed. One or more files has not been downloaded due to server(s) error. Please try "
    "again later.",
    /* 51 */
    "Error! Choosen servers either doesn't contains the file %s or have incorrect or incomplete "
    "information about it. If this error repeats permanently there is a possibility that the "
    "snapshot on the master sites has been changed. Please consult instructions located on our "
    "websites for that problem's possible solutions.",
    /* 52 */
    "Second CD-ROM image has not been found on the specified mirror(s). Would you like to continue "
    "and download only the first CD-ROM image?\nPress 'Yes' to download the first image only or "
    "press 'No' to break and choose another mirrors set.",
    /* 53 */ "Error! Unknown status specified!",
};

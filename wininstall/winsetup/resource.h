// Resource and control identifiers of the setup program.
#pragma once

#define IDD_STATUS 130
#define IDD_MAIN 131
#define IDD_REBOOT 132
#define IDD_PROGRESS 133
#define IDD_VIDEOMODE 134
#define IDI_SETUP 137

#define IDC_STATUS_TEXT 1005
#define IDC_INSTALL 1006
#define IDC_DISKETTE 1007
#define IDC_DRIVE 1008
#define IDC_IMAGE 1009
#define IDC_CDIMAGES 1012
#define IDC_PROGRESS_TEXT 1013
#define IDC_MAIN_TEXT 1017
#define IDC_DRIVE_LABEL 1018
#define IDC_IMAGE_LABEL 1019
#define IDC_FORMAT 1022

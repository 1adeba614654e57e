// Resource and control identifiers of the CD launcher.
#pragma once

#define IDD_ABOUT 103
#define IDM_ABOUT 104
#define IDD_LAUNCHER 141
#define IDI_LAUNCHER 151
#define IDR_HAND_CURSOR 153

// Pictures: the set for more than 8 bits per pixel, and the same plus
// IDB_LOW_COLOUR for 8 bits or less.
#define IDB_BACKGROUND 200
#define IDB_TEXTAREA 201
#define IDB_BUTTON 210 // + button type 1 to 6
#define IDB_HOVER 220  // + button type 1 to 6
#define IDB_LOW_COLOUR 100

#define IDC_WEB 1007
#define IDC_DOWNLOAD 1008
#define IDC_DISKETTE 1009
#define IDC_INSTALL 1010
#define IDC_ABOUT 1011
#define IDC_EXIT 1012
#define IDC_PICTURE 1017
#define IDC_ABOUT_TITLE 1018
#define IDC_ABOUT_LINE2 1019
#define IDC_ABOUT_LINE3 1021
#define IDC_TEXTAREA 1028

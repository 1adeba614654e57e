// Resource and control identifiers of the download wizard.
#pragma once

#define IDR_TYPELIB 1
#define IDS_PRODUCT 100 // "VantorDownload"
#define IDB_TOOLBOX 101
#define IDR_BANNER_PAGE 102 // the banner page (HTML)
#define IDI_VANTOR 202
#define IDS_DEFAULT_DIRECTORY 211 // "C:\Merovia"
#define IDB_HEADER 225

// The pages' dialogs, in page order.
#define IDD_DOWNLOAD_TYPE 227
#define IDD_DIRECTORY 105
#define IDD_PROXY 108
#define IDD_LOCATIONS 228
#define IDD_SNAPSHOT 251
#define IDD_CONTENT 106
#define IDD_PACKAGES 249
#define IDD_PROGRESS 107
#define IDD_RESULTS 245

// Page 227.
#define IDC_TYPICAL 224
#define IDC_CUSTOM 225
#define IDC_TYPE_GROUP 250
#define IDC_TYPICAL_HELP 242
#define IDC_CUSTOM_HELP 251
// The stand-in pages' one text.
#define IDC_STANDIN_TEXT 1000

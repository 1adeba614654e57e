// The HTML banner control VantorHtmlCtrl: an ActiveX control served by the
// program as a COM local server, which makes the banner window inside the
// wizard's header strip.  The window shows the program's banner page (HTML
// resource 102) through our banner view; while the page loads the header
// bitmap shows, once it has loaded the banner replaces it.
//
// Objects live on the main thread's apartment (the sheet's, and COM's for
// other processes' calls).
#pragma once

#include <windows.h>

#include <oaidl.h>
#include <objbase.h>

namespace vantor
{

extern const CLSID CLSID_VantorHtmlCtrl;      // {65BB837D-1DDA-44EF-A0F9-1B476278DBDB}
extern const IID IID_IVantorHtmlCtrl;         // {F779DDA5-8DCC-4F83-AA5F-90EA85942538}
extern const IID IID_IVantorHtmlCtrlUI;       // {95C030CC-624C-4173-A563-AA19947B36C5}
extern const IID DIID__IVantorHtmlCtrlEvents; // {E651E74B-E003-4968-87F8-971E70EDB637}
extern const GUID LIBID_VANTORNEWLib;         // {17B01BCC-01F0-47C2-A4BC-DF4BEBA22657}
extern const GUID APPID_VantorNew;            // {4EE223A2-81AB-4474-AEF4-8626216F48FB}

// Dispatch ids of the interfaces (as the type library gives them).
enum {
    kDispWindow = 1,
    kDispBannerWindow = 2,
    kDispOnClick = 1,
    kDispDownloadBegin = 1,
    kDispDownloadEnd = 2
};
// The browser events the banner host raises to the control's sink.
enum { kDispBrowserDownloadComplete = 104, kDispBrowserDownloadBegin = 106 };

// Registers the class object for other processes (local server, multiple
// use) and takes it back.
HRESULT RegisterBannerClass(DWORD *cookie);
void RevokeBannerClass(DWORD cookie);

// The registry entries of the application id and the class, and the type
// library, written by "RegServer" and removed by "UnregServer".
HRESULT RegisterServer(const char *module_path);
HRESULT UnregisterServer();

} // namespace vantor

// The control's dual interface.
struct IVantorHtmlCtrl : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Window(long *window) = 0;
    virtual HRESULT STDMETHODCALLTYPE BannerWindow(long parent, long header, long *banner) = 0;
};

// Our view in place of the Internet Explorer WebBrowser control, which
// cannot run here (its HTML engine is an add-on that Wine would fetch from
// the network).  It shows a banner page, an HTML resource of a program
// reached by a "res://<program path>/<resource number>" URL, by acting on
// what the page holds: the reload period of its refresh header, its body's
// margins and colour, and the link around the banner image with the image's
// size.  The random number that the page's script would put into the link
// and image paths is computed here; no script runs.
//
// Each load fetches the image over HTTP/1.0 on a thread of its own and
// raises the browser events DownloadBegin (106) before and
// DownloadComplete (104) after a load that brought an image, to the sink
// given.  A failed fetch raises no DownloadComplete and keeps the previous
// picture.  A click on the image opens its link with the user's browser.
//
// The view lives on its window's thread and ends with the window.
#pragma once

#include <windows.h>

#include <oaidl.h>
#include <ocidl.h>

#include <string>

namespace win32
{

// What a banner page holds.
struct BannerPage {
    int refresh_seconds = 0;
    int left_margin = 0, right_margin = 0, top_margin = 0;
    COLORREF background = RGB(255, 255, 255);
    std::string link, image; // URLs as the page writes them without script
    std::string number;      // the fixed number in them, replaced on each load
    int image_width = 0, image_height = 0;
    std::string alt;
};
BannerPage ParseBannerPage(const std::string &html);

// A URL split into its parts: "http://host[:port]/path".
struct HttpUrl {
    std::string host, path;
    int port = 80;
};
bool ParseHttpUrl(const std::string &url, HttpUrl *parts);
// The URL with its scheme, host and port replaced by those of `server`
// ("http://host[:port]"); unchanged when server is empty.
std::string OnServer(const std::string &url, const std::string &server);

class BannerView
{
  public:
    // Attaches a view to the window (which it subclasses) for the page of
    // `url`; null, with the failure in *result, when the page cannot be
    // read.  `server` replaces the page's advertising server when set.
    static BannerView *Attach(HWND window, const std::string &url, const std::string &server,
                              IDispatch *sink, HRESULT *result);
    const BannerPage &Page() const { return m_page; }
    // The link and image of the current load.
    const std::string &Link() const { return m_link; }
    const std::string &Image() const { return m_imageUrl; }
    bool HasPicture() const { return m_picture != nullptr; }
    // The page's body element, as an object the page's script would see.
    IDispatch *Body() { return &m_body; }
    // Sets the body's background colour (a "#RRGGBB" text or a COLORREF).
    void SetBackground(const VARIANT &colour);
    void Reload();

  private:
    BannerView(HWND window, const BannerPage &page, const std::string &server, IDispatch *sink);
    ~BannerView();
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static DWORD WINAPI fetch(void *load);
    void paint();
    void raise(DISPID id);
    void loaded(struct BannerLoad *load);

    // The body element: an object that answers IDispatch with no members.
    struct Body : public IDispatch {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override;
        HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override;
        HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override;
        HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *,
                                         EXCEPINFO *, UINT *) override;
    } m_body;

    HWND m_window;
    WNDPROC m_previous = nullptr;
    BannerPage m_page;
    std::string m_server, m_link, m_imageUrl;
    IDispatch *m_sink;
    IPicture *m_picture = nullptr;
    unsigned m_loads = 0;
};

} // namespace win32

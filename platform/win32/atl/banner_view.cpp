/*
 * Shows a banner, an image with a link, in a window that already exists. Attach() reads the page
 * from a module's HTML resource, ParseBannerPage() picks out its settings, and the view then takes
 * over the window's procedure. Reload(), run at the start and by a timer, hands a BannerLoad to a
 * thread that fetches the image; the thread posts it back as a window message, and loaded() turns
 * it into the picture that paint() draws. The thread touches only the BannerLoad, never the view,
 * so the view needs no lock. The view lives until its window is destroyed.
 */
#include "banner_view.h"

#include <winsock.h>

#include <ocidl.h>
#include <olectl.h>
#include <shellapi.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace win32
{

namespace
{

// Its lparam carries a BannerLoad, and whoever handles the message has to delete it.
const UINT kLoadedMessage = WM_APP + 1;
const UINT_PTR kReloadTimer = 1;

// The length stays the same, so a position found in the lowered copy also holds in the original;
// attribute() and tag() depend on that. The cast to unsigned char is needed because tolower is
// undefined for negative values.
std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The value of an attribute inside a tag's text, quotes removed.
std::string attribute(const std::string &tag, const std::string &name)
{
    // Names are searched in a lowered copy, so `name` must be given in lower case. The value is
    // cut from the original text and keeps its case.
    const std::string low = lower(tag);
    size_t at = 0;
    while ((at = low.find(name, at)) != std::string::npos) {
        // The name must follow a blank, so "width" isn't found inside "data-width". Blanks around
        // the equals sign are allowed.
        const bool starts = at == 0 || std::isspace(static_cast<unsigned char>(low[at - 1]));
        size_t eq = low.find_first_not_of(" \t\r\n", at + name.size());
        if (starts && eq != std::string::npos && low[eq] == '=') {
            size_t start = low.find_first_not_of(" \t\r\n", eq + 1);
            if (start == std::string::npos)
                return "";
            if (tag[start] == '"' || tag[start] == '\'') {
                // The value runs to the same kind of quote that opened it, or to the end of the
                // tag if there is none.
                size_t end = tag.find(tag[start], start + 1);
                return tag.substr(start + 1,
                                  end == std::string::npos ? std::string::npos : end - start - 1);
            }
            size_t end = tag.find_first_of(" \t\r\n>", start);
            return tag.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        // Not this attribute, so the search goes on behind the match; without this step it would
        // find the same place for ever.
        at += name.size();
    }
    return "";
}

// The text of the first tag with that name from `from` on.
std::string tag(const std::string &html, const std::string &name, size_t from = 0)
{
    const std::string low = lower(html);
    size_t at = low.find("<" + name, from);
    if (at == std::string::npos)
        return "";
    // A tag that is never closed gives all the remaining text. The result is empty only when no
    // tag was found, which the loop in ParseBannerPage() relies on.
    size_t end = low.find('>', at);
    return html.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

// Knows white, black and # with six hex digits; other text, empty text included, gives the
// fallback. A COLORREF keeps red in its lowest byte, so the parts are reordered: "#FF8000" becomes
// RGB(255, 128, 0).
COLORREF colourOf(const std::string &text, COLORREF fallback)
{
    const std::string value = lower(text);
    if (value == "white")
        return RGB(255, 255, 255);
    if (value == "black")
        return RGB(0, 0, 0);
    if (value.size() == 7 && value[0] == '#') {
        unsigned long rgb = std::strtoul(value.c_str() + 1, nullptr, 16);
        return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    return fallback;
}

// The trailing number of a URL's path.
std::string trailingNumber(const std::string &url)
{
    // Walks back over the digits at the end: "/ad/123" gives "123", and text that doesn't end in a
    // digit gives an empty string.
    size_t end = url.size();
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(url[start - 1])))
        --start;
    return url.substr(start, end - start);
}

// Swaps the number at the end for another: "/ad/123" with "77" gives "/ad/77". If there is none,
// the new number is simply appended.
std::string withNumber(const std::string &url, const std::string &number)
{
    const std::string old = trailingNumber(url);
    return url.substr(0, url.size() - old.size()) + number;
}

} // namespace

// Missing tags or attributes are no error: their text is empty, which atoi turns into 0, and the
// background falls back to white.
BannerPage ParseBannerPage(const std::string &html)
{
    BannerPage page;
    const std::string low = lower(html);
    for (size_t at = 0; !(tag(html, "meta", at)).empty();) {
        const std::string meta = tag(html, "meta", at);
        // The content may go on after the seconds; atoi stops at the first character that is no
        // digit, so "30; url=x" gives 30.
        if (lower(attribute(meta, "http-equiv")) == "refresh")
            page.refresh_seconds = std::atoi(attribute(meta, "content").c_str());
        // The loop condition has just found a tag from this position, so find succeeds here too.
        // Stepping over the five characters of "<meta" moves on to the next one.
        at = low.find("<meta", at) + 5;
    }
    const std::string body = tag(html, "body");
    page.left_margin = std::atoi(attribute(body, "leftmargin").c_str());
    page.right_margin = std::atoi(attribute(body, "rightmargin").c_str());
    page.top_margin = std::atoi(attribute(body, "topmargin").c_str());
    page.background = colourOf(attribute(body, "bgcolor"), RGB(255, 255, 255));
    // The link and image as they stand without script.
    size_t noscript = low.find("<noscript");
    if (noscript == std::string::npos)
        noscript = 0;
    const std::string link = tag(html, "a", noscript);
    const std::string image = tag(html, "img", noscript);
    page.link = attribute(link, "href");
    page.image = attribute(image, "src");
    page.image_width = std::atoi(attribute(image, "width").c_str());
    page.image_height = std::atoi(attribute(image, "height").c_str());
    page.alt = attribute(image, "alt");
    page.number = trailingNumber(page.image);
    return page;
}

// Splits an address into host, port and path. Host h with :8080 and /a gives those three parts;
// without them the port is 80 and the path "/". On false, *parts may already be partly filled.
bool ParseHttpUrl(const std::string &url, HttpUrl *parts)
{
    const std::string scheme = "http://";
    if (lower(url.substr(0, scheme.size())) != scheme)
        return false;
    size_t slash = url.find('/', scheme.size());
    std::string authority = url.substr(
        scheme.size(), slash == std::string::npos ? std::string::npos : slash - scheme.size());
    parts->path = slash == std::string::npos ? "/" : url.substr(slash);
    size_t colon = authority.find(':');
    parts->host = authority.substr(0, colon);
    parts->port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
    // atoi gives 0 for a port that is no number, so the range check refuses that as well.
    return !parts->host.empty() && parts->port > 0 && parts->port < 65536;
}

// Keeps the path of the address but takes scheme, host and port from `server`. An empty server, or
// an address that isn't plain http, leaves the address as it is.
std::string OnServer(const std::string &url, const std::string &server)
{
    HttpUrl parts;
    if (server.empty() || !ParseHttpUrl(url, &parts))
        return url;
    std::string base = server;
    // The path brings its own leading slash, so those at the end of the server would be doubled.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + parts.path;
}

// One load of the image, handed from the view to its fetch thread and back.
struct BannerLoad {
    // A window handle and not a pointer to the view, because the view may be gone by the time the
    // fetch ends.
    HWND window;
    std::string url;
    std::vector<char> body;
    // Set only for a reply with status 200 and a body that isn't empty.
    bool ok = false;
};

// Runs on its own thread and owns the load until the message is posted. Failures are not reported
// separately: the load goes back with ok still false.
DWORD WINAPI BannerView::fetch(void *context)
{
    BannerLoad *load = static_cast<BannerLoad *>(context);
    HttpUrl url;
    WSADATA data;
    // The address is parsed first, so Winsock is started only if it will be used, and each
    // successful start meets its WSACleanup below.
    if (ParseHttpUrl(load->url, &url) && WSAStartup(MAKEWORD(1, 1), &data) == 0) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        hostent *host = s == INVALID_SOCKET ? nullptr : gethostbyname(url.host.c_str());
        if (host && host->h_addrtype == AF_INET) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<u_short>(url.port));
            std::memcpy(&address.sin_addr, host->h_addr_list[0], sizeof address.sin_addr);
            // In milliseconds, and for each recv: a server that falls silent ends the loop below
            // instead of holding the thread.
            DWORD timeout = 10000;
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout),
                       sizeof timeout);
            if (connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                // With HTTP/1.0 and no request to keep the connection, the server closes it after
                // the reply. That is how the loop below learns that the body is complete.
                const std::string request = "GET " + url.path + " HTTP/1.0\r\nHost: " + url.host +
                                            "\r\nUser-Agent: VantorDownload\r\n\r\n";
                send(s, request.data(), static_cast<int>(request.size()), 0);
                std::vector<char> reply;
                char buffer[4096];
                int n;
                // The size is tested before each block is added, so the reply may pass 4 MiB by
                // less than one buffer before reading stops.
                while ((n = recv(s, buffer, sizeof buffer, 0)) > 0 && reply.size() < (4u << 20))
                    reply.insert(reply.end(), buffer, buffer + n);
                const std::string head(reply.begin(), reply.end());
                const size_t end = head.find("\r\n\r\n");
                // In a status line such as "HTTP/1.0 200 OK" the code stands at positions 9 to 11,
                // after a minor version of one digit and a space.
                if (end != std::string::npos && head.compare(0, 7, "HTTP/1.") == 0 &&
                    head.size() > 12 && head.compare(9, 3, "200") == 0) {
                    // The 4 skips the line ends that close the headers, so that only image data is
                    // left.
                    load->body.assign(reply.begin() + static_cast<long>(end + 4), reply.end());
                    load->ok = !load->body.empty();
                }
            }
        }
        if (s != INVALID_SOCKET)
            closesocket(s);
        WSACleanup();
    }
    // A successful post hands the load to the window's thread, which may delete it at once, so it
    // must not be touched afterwards. If the window is gone the post fails and the load is freed
    // here.
    if (!PostMessageA(load->window, kLoadedMessage, 0, reinterpret_cast<LPARAM>(load)))
        delete load;
    return 0;
}

// On failure returns null with the reason in *result. On success the view belongs to the window
// and deletes itself with it, so the caller must not delete it.
BannerView *BannerView::Attach(HWND window, const std::string &url, const std::string &server,
                               IDispatch *sink, HRESULT *result)
{
    // "res://<module>/<number>": the module's HTML resource of that number.
    const std::string scheme = "res://";
    // The last slash separates module and number. If the address has none after the scheme, the
    // one found is at index 5, within the scheme's 6 characters, and the address is refused.
    const size_t cut = url.rfind('/');
    if (url.compare(0, scheme.size(), scheme) != 0 || cut == std::string::npos ||
        cut < scheme.size()) {
        *result = E_INVALIDARG;
        return nullptr;
    }
    const std::string module_path = url.substr(scheme.size(), cut - scheme.size());
    const int number = std::atoi(url.c_str() + cut + 1);
    // Opened as data, so the module's resources can be read without running its code.
    HMODULE module = LoadLibraryExA(module_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCEA(number), RT_HTML) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    if (!loaded) {
        *result =
            HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_RESOURCE_NAME_NOT_FOUND);
        // Freed only after the error code has been taken, as this call could change it.
        if (module)
            FreeLibrary(module);
        return nullptr;
    }
    // Copies the resource, because its memory belongs to the module, which is released next.
    const std::string html(static_cast<const char *>(LockResource(loaded)),
                           SizeofResource(module, found));
    FreeLibrary(module);
    BannerView *view = new BannerView(window, ParseBannerPage(html), server, sink);
    *result = S_OK;
    // Raises the first event while Attach() is still running, so the sink can be called before the
    // caller has the pointer.
    view->Reload();
    return view;
}

// Holds its own reference to the sink, if there is one. The view is stored in the window before
// the procedure is replaced, since procedure() finds it there.
BannerView::BannerView(HWND window, const BannerPage &page, const std::string &server,
                       IDispatch *sink)
    : m_window(window), m_page(page), m_server(server), m_sink(sink)
{
    if (m_sink)
        m_sink->AddRef();
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
    // The page gives seconds and SetTimer wants milliseconds, so 30 becomes 30000. Without a
    // refresh the image is loaded only when Reload() is called.
    if (m_page.refresh_seconds > 0)
        SetTimer(window, kReloadTimer, static_cast<UINT>(m_page.refresh_seconds) * 1000, nullptr);
}

// Gives back the picture and the sink only; the window's old procedure is restored in
// WM_NCDESTROY, before the view is deleted.
BannerView::~BannerView()
{
    if (m_picture)
        m_picture->Release();
    if (m_sink)
        m_sink->Release();
}

// Calls the sink without arguments and ignores its result, so a sink that doesn't know the event
// does no harm. Without a sink nothing happens.
void BannerView::raise(DISPID id)
{
    if (!m_sink)
        return;
    DISPPARAMS none{};
    m_sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr,
                   nullptr);
}

void BannerView::Reload()
{
    // The number the page's script computes: a random number from 0 to
    // 100000, rounded to the nearest integer.
    static std::mt19937 random(GetTickCount());
    const double r = std::uniform_real_distribution<double>(0.0, 100000.0)(random);
    // One number serves both addresses below, so link and image always carry the same one.
    const std::string number = std::to_string(static_cast<long>(r + 0.5));
    m_link = OnServer(withNumber(m_page.link, number), m_server);
    m_imageUrl = OnServer(withNumber(m_page.image, number), m_server);
    ++m_loads;
    // Raised at the start of each load; its counterpart in loaded() comes only if a new picture
    // was made.
    raise(106);
    // Each call makes its own load, so a fetch that is still running is not disturbed by the next.
    BannerLoad *load = new BannerLoad{m_window, m_imageUrl, {}, false};
    HANDLE thread = CreateThread(nullptr, 0, fetch, load, 0, nullptr);
    // Closing the handle doesn't stop the thread. If none was started, nobody else will free the
    // load.
    if (thread)
        CloseHandle(thread);
    else
        delete load;
}

// Runs on the window's thread and takes over the load. Any failure on the way leaves `picture`
// null.
void BannerView::loaded(BannerLoad *load)
{
    IPicture *picture = nullptr;
    if (load->ok) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, load->body.size());
        if (memory) {
            std::memcpy(GlobalLock(memory), load->body.data(), load->body.size());
            GlobalUnlock(memory);
            IStream *stream = nullptr;
            // TRUE makes the stream the owner of the memory, which goes with the stream's release.
            // Only when no stream was made must the memory be freed by hand.
            if (SUCCEEDED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
                OleLoadPicture(stream, static_cast<LONG>(load->body.size()), FALSE, IID_IPicture,
                               reinterpret_cast<void **>(&picture));
                stream->Release();
            } else {
                GlobalFree(memory);
            }
        }
    }
    delete load;
    if (!picture)
        return; // the previous picture, and the header bitmap, stay
    // The old picture is given up only now that its successor exists, so the banner never goes
    // blank because of a failed load.
    if (m_picture)
        m_picture->Release();
    m_picture = picture;
    InvalidateRect(m_window, nullptr, TRUE);
    raise(104);
}

// Takes a colour as text or as a number. Text that colourOf() doesn't know keeps the present
// colour. A number is used directly as a COLORREF, so 255 is red, while in the # form red comes
// first. Other types change nothing.
void BannerView::SetBackground(const VARIANT &colour)
{
    if (colour.vt == VT_BSTR && colour.bstrVal) {
        char text[64] = {};
        WideCharToMultiByte(CP_ACP, 0, colour.bstrVal, -1, text, sizeof text, nullptr, nullptr);
        m_page.background = colourOf(text, m_page.background);
    } else if (colour.vt == VT_I4) {
        m_page.background = static_cast<COLORREF>(colour.lVal);
    }
    InvalidateRect(m_window, nullptr, TRUE);
}

void BannerView::paint()
{
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint must both run, picture or not; they mark the window as painted, and
    // without them WM_PAINT would keep coming.
    HDC dc = BeginPaint(m_window, &ps);
    RECT client;
    GetClientRect(m_window, &client);
    HBRUSH brush = CreateSolidBrush(m_page.background);
    // Fills the whole client area, since WM_ERASEBKGND is answered without drawing.
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    if (m_picture) {
        OLE_XSIZE_HIMETRIC width = 0;
        OLE_YSIZE_HIMETRIC height = 0;
        m_picture->get_Width(&width);
        m_picture->get_Height(&height);
        // Scales the picture to the size the page gives. Its own coordinates run from the bottom
        // up, so the source starts at `height` and has a negative extent; otherwise the image
        // would be upside down.
        m_picture->Render(dc, m_page.left_margin, m_page.top_margin, m_page.image_width,
                          m_page.image_height, 0, height, width, -height, nullptr);
    }
    EndPaint(m_window, &ps);
}

LRESULT CALLBACK BannerView::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    BannerView *view = reinterpret_cast<BannerView *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // No view is stored, so there is no previous procedure to pass the message to either.
    if (!view)
        return DefWindowProcA(window, message, wparam, lparam);
    switch (message) {
    case WM_PAINT:
        view->paint();
        return 0;
    case WM_ERASEBKGND:
        // Claims the background is erased; paint() fills it in one go, which avoids flicker.
        return 1;
    case WM_TIMER:
        // Timers with another number belong to the window's own code and go on to the previous
        // procedure.
        if (wparam == kReloadTimer) {
            view->Reload();
            return 0;
        }
        break;
    case kLoadedMessage:
        view->loaded(reinterpret_cast<BannerLoad *>(lparam));
        return 0;
    case WM_LBUTTONUP: {
        // Through short, so that coordinates left of or above the window stay negative; LOWORD
        // alone would turn -1 into 65535.
        POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        RECT image{view->m_page.left_margin, view->m_page.top_margin,
                   view->m_page.left_margin + view->m_page.image_width,
                   view->m_page.top_margin + view->m_page.image_height};
        // Only a click on the image's rectangle opens the link, even while no picture has been
        // loaded yet.
        if (PtInRect(&image, at) && !view->m_link.empty())
            ShellExecuteA(window, "open", view->m_link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return 0;
    }
    // The last message a window gets. The old procedure is copied out first, because it is still
    // called after the view that held it is deleted. Both window slots are reset before the
    // delete, so nothing can reach the dead view.
    case WM_NCDESTROY: {
        WNDPROC previous = view->m_previous;
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete view;
        return CallWindowProcA(previous, window, message, wparam, lparam);
    }
    }
    return CallWindowProcA(view->m_previous, window, message, wparam, lparam);
}

// Answers only for IUnknown and IDispatch; for other interfaces *out is set to null, as COM
// requires. The remaining methods make this an automation object without any members.
HRESULT STDMETHODCALLTYPE BannerView::Body::QueryInterface(REFIID iid, void **out)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
        *out = static_cast<IDispatch *>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Reporting 0 tells callers not to ask GetTypeInfo(), which has nothing to give.
HRESULT STDMETHODCALLTYPE BannerView::Body::GetTypeInfoCount(UINT *count)
{
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BannerView::Body::GetTypeInfo(UINT, LCID, ITypeInfo **info)
{
    *info = nullptr;
    return E_NOTIMPL;
}

// No name is known, so late-bound callers stop here and get no id to pass to Invoke().
HRESULT STDMETHODCALLTYPE BannerView::Body::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *)
{
    return DISP_E_UNKNOWNNAME;
}

// Refuses ids that a caller brings along without having looked them up.
HRESULT STDMETHODCALLTYPE BannerView::Body::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *,
                                                   VARIANT *, EXCEPINFO *, UINT *)
{
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace win32

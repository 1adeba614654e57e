/*
 * Implements a COM control, served by the program itself, that places a small browser window with
 * a banner inside a window of its caller. BannerWindow creates the host window and attaches a
 * BannerView to it; from then on the browser's events arrive at BrowserSink and page clicks at
 * ExternalUI, and both pass them to the HtmlCtrl that contains them. These inner objects and the
 * connection point have no count of their own: a reference to one of them is a reference to the
 * control. The end of the code publishes the class object and writes or removes the registry
 * entries, whose text must agree with the GUIDs at the top.
 */
#include "banner/html_ctrl.h"

#include "banner_view.h"
#include "com_server.h"
#include "wizard_sheet.h"

#include <ocidl.h>
#include <olectl.h>

#include <string>
#include <vector>

namespace vantor
{

// The same value stands as text in kClassScript and is looked up in the type library by
// GetClassInfo, so all three must change together.
const CLSID CLSID_VantorHtmlCtrl = {
    0x65BB837D, 0x1DDA, 0x44EF, {0xA0, 0xF9, 0x1B, 0x47, 0x62, 0x78, 0xDB, 0xDB}};
// TypedDispatch looks this up in the type library. If the library lacks it, name lookup and Invoke
// on the control fail with E_UNEXPECTED.
const IID IID_IVantorHtmlCtrl = {
    0xF779DDA5, 0x8DCC, 0x4F83, {0xAA, 0x5F, 0x90, 0xEA, 0x85, 0x94, 0x25, 0x38}};
const IID IID_IVantorHtmlCtrlUI = {
    0x95C030CC, 0x624C, 0x4173, {0xA5, 0x63, 0xAA, 0x19, 0x94, 0x7B, 0x36, 0xC5}};
// The one outgoing interface: FindConnectionPoint accepts only this id, and GetGUID reports it as
// the default source.
const IID DIID__IVantorHtmlCtrlEvents = {
    0xE651E74B, 0xE003, 0x4968, {0x87, 0xF8, 0x97, 0x1E, 0x70, 0xED, 0xB6, 0x37}};
// Used to unregister the library, and repeated as text in the TypeLib row of kClassScript.
const GUID LIBID_VANTORNEWLib = {
    0x17B01BCC, 0x01F0, 0x47C2, {0xA4, 0xBC, 0xDF, 0x4B, 0xEB, 0xA2, 0x26, 0x57}};
const GUID APPID_VantorNew = {
    0x4EE223A2, 0x81AB, 0x4474, {0xAE, 0xF4, 0x86, 0x26, 0x21, 0x6F, 0x48, 0xFB}};

namespace
{

// Shared by the banner's host window and the control's own window.
const char kHostClass[] = "Vantor_HtmlCtrl";
const int kBannerWidth = 498, kBannerHeight = 70, kBannerId = 100;

// The type information of the program's type library (resource 1).
ITypeInfo *typeInfo(REFGUID guid)
{
    // Loaded on first use and then kept for the life of the process. A failed load leaves it null,
    // so the next call tries again.
    static ITypeLib *library = nullptr;
    if (!library) {
        WCHAR path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        // REGKIND_NONE only loads the library; entering it in the registry is left to
        // RegisterServer.
        if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &library)))
            return nullptr;
    }
    // Stays null when the library has no such GUID. Otherwise the caller receives a reference and
    // has to release it.
    ITypeInfo *info = nullptr;
    library->GetTypeInfoOfGuid(guid, &info);
    return info;
}

// A dispatch part answering through the type library.
template <class Base> class TypedDispatch : public Base
{
  public:
    // The GUID chooses which description in the type library answers for this object, and it has
    // to describe Base.
    explicit TypedDispatch(REFGUID guid) : m_guid(guid) {}
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
    {
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo **info) override
    {
        // There is one description, at index 0. The reference from typeInfo passes straight to the
        // caller.
        if (index != 0)
            return DISP_E_BADINDEX;
        *info = typeInfo(m_guid);
        return *info ? S_OK : TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID,
                                            DISPID *ids) override
    {
        ITypeInfo *info = typeInfo(m_guid);
        if (!info)
            return E_UNEXPECTED;
        HRESULT result = DispGetIDsOfNames(info, names, count, ids);
        info->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                                     VARIANT *result, EXCEPINFO *exception,
                                     UINT *bad_argument) override
    {
        ITypeInfo *info = typeInfo(m_guid);
        if (!info)
            return E_UNEXPECTED;
        // DispInvoke calls through the vtable of Base at the position that the type library gives.
        // The order and signatures of the C++ methods therefore have to match the library, or the
        // wrong function is called.
        HRESULT answer = DispInvoke(static_cast<Base *>(this), info, id, flags, params, result,
                                    exception, bad_argument);
        info->Release();
        return answer;
    }

  private:
    GUID m_guid;
};

// IVantorHtmlCtrlUI as the C++ of its dispatch interface.
struct IVantorHtmlCtrlUIMethods : public IDispatch {
    virtual void STDMETHODCALLTYPE OnClick(IDispatch *body, VARIANT colour) = 0;
};

// Declared early because the inner classes keep a pointer to it. Their methods that use it are
// defined after the full class.
class HtmlCtrl;

// The page's external object: IVantorHtmlCtrlUI, a dispatch interface
// whose one method is reached by its dispatch id.
class ExternalUI : public TypedDispatch<IVantorHtmlCtrlUIMethods>
{
  public:
    explicit ExternalUI(HtmlCtrl *owner)
        : TypedDispatch<IVantorHtmlCtrlUIMethods>(IID_IVantorHtmlCtrlUI), m_owner(owner)
    {
    }
    // Replaces the type library's route with a direct call for the one known id. Name lookup still
    // comes from the base class, so a script can get the id by name first.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params,
                                     VARIANT *result, EXCEPINFO *, UINT *bad_argument) override
    {
        if (id != kDispOnClick)
            return DISP_E_MEMBERNOTFOUND;
        // Exactly two positional arguments are taken; named ones are refused, since their order is
        // not examined here.
        if (!params || params->cArgs != 2 || params->cNamedArgs)
            return DISP_E_BADPARAMCOUNT;
        // Arguments come last first: the colour, then the body.
        VARIANT body;
        // VariantChangeType clears its target before writing to it, so the target must be a valid
        // empty variant.
        VariantInit(&body);
        // Index 1 is the first argument, the body. The conversion also accepts an object passed as
        // a plain IUnknown, as long as it supports IDispatch.
        if (FAILED(VariantChangeType(&body, &params->rgvarg[1], 0, VT_DISPATCH))) {
            if (bad_argument)
                *bad_argument = 0;
            return DISP_E_TYPEMISMATCH;
        }
        // The colour is handed on as it came and stays the property of the caller's parameters, so
        // only the body is cleared afterwards.
        OnClick(body.pdispVal, params->rgvarg[0]);
        VariantClear(&body);
        // The method returns no value, so the caller gets an empty variant.
        if (result)
            VariantInit(result);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    void STDMETHODCALLTYPE OnClick(IDispatch *body, VARIANT colour) override;

  private:
    // A plain pointer without a reference: this object is a member of its owner, and a counted
    // pointer would keep the control alive forever.
    HtmlCtrl *m_owner;
};

// The control's sink of the banner host's browser events.
class BrowserSink : public IDispatch
{
  public:
    explicit BrowserSink(HtmlCtrl *owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // Offers no type information. A source has to call Invoke with ids it already knows.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *,
                                     EXCEPINFO *, UINT *) override;

  private:
    HtmlCtrl *m_owner;
};

// The connection point of the control's default source.
class EventsPoint : public IConnectionPoint
{
  public:
    explicit EventsPoint(HtmlCtrl *owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *iid) override
    {
        *iid = DIID__IVantorHtmlCtrlEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer **out) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown *sink, DWORD *cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    // Listing the connections is not supported; the output is set to null so the caller does not
    // read a stray pointer.
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections **out) override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }
    // Releases the sinks whose clients never called Unadvise. Slots already given up are null and
    // are skipped.
    ~EventsPoint()
    {
        for (IUnknown *sink : m_sinks)
            if (sink)
                sink->Release();
    }

  private:
    HtmlCtrl *m_owner;
    // A cookie is a slot number plus one. Slots are emptied but never removed, because erasing one
    // would shift the others and make their cookies point at the wrong sink.
    std::vector<IUnknown *> m_sinks;
};

// The control as its container sees it. Every interface here brings its own IUnknown base, and the
// single set of QueryInterface, AddRef and Release serves them all. Behaviour that a container may
// ask for but the control does not have is answered with E_NOTIMPL or an idle S_OK.
class HtmlCtrl final : public TypedDispatch<IVantorHtmlCtrl>,
                       public IProvideClassInfo2,
                       public IConnectionPointContainer,
                       public IPersistStreamInit,
                       public IOleObject,
                       public IOleInPlaceObject,
                       public IOleInPlaceActiveObject,
                       public IViewObject2
{
  public:
    // The inner objects only store the pointer they are given, so it does no harm that the control
    // is not yet fully built.
    HtmlCtrl()
        : TypedDispatch<IVantorHtmlCtrl>(IID_IVantorHtmlCtrl), m_ui(this), m_sink(this),
          m_events(this)
    {
        // Each living control holds one lock on the server module, given back at the end of the
        // destructor.
        win32::ServerModule::Instance().Lock();
        m_extent.cx = 2540; // 1 inch in HIMETRIC
        m_extent.cy = 2540;
    }
    // Gives back the references that SetClientSite, Advise and SetAdvise took. The unlock comes
    // last, when the control needs nothing more from the server.
    ~HtmlCtrl()
    {
        if (m_site)
            m_site->Release();
        if (m_adviseHolder)
            m_adviseHolder->Release();
        if (m_viewSink)
            m_viewSink->Release();
        win32::ServerModule::Instance().Unlock();
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // IUnknown has to yield the same pointer on every request, since COM compares those
        // pointers to tell whether two interfaces belong to one object. The cast also settles
        // which of the many IUnknown bases is meant.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, IID_IVantorHtmlCtrl))
            *out = static_cast<IVantorHtmlCtrl *>(this);
        else if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2))
            *out = static_cast<IProvideClassInfo2 *>(this);
        else if (IsEqualIID(iid, IID_IConnectionPointContainer))
            *out = static_cast<IConnectionPointContainer *>(this);
        else if (IsEqualIID(iid, IID_IPersistStreamInit) || IsEqualIID(iid, IID_IPersist))
            *out = static_cast<IPersistStreamInit *>(this);
        else if (IsEqualIID(iid, IID_IOleObject))
            *out = static_cast<IOleObject *>(this);
        else if (IsEqualIID(iid, IID_IOleInPlaceObject) || IsEqualIID(iid, IID_IOleWindow))
            *out = static_cast<IOleInPlaceObject *>(this);
        else if (IsEqualIID(iid, IID_IOleInPlaceActiveObject))
            *out = static_cast<IOleInPlaceActiveObject *>(this);
        else if (IsEqualIID(iid, IID_IViewObject) || IsEqualIID(iid, IID_IViewObject2))
            *out = static_cast<IViewObject2 *>(this);
        // No branch matched. The output is already null at this point, as COM requires on failure.
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local variable because the members are gone after the delete.
        LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return left;
    }

    // IVantorHtmlCtrl
    HRESULT STDMETHODCALLTYPE get_Window(long *window) override
    {
        // Before in-place activation the handle is 0 and the call still succeeds. A long is wide
        // enough, as window handles have only 32 significant bits even on 64-bit Windows.
        if (!window)
            return E_POINTER;
        *window = static_cast<long>(reinterpret_cast<INT_PTR>(m_window));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BannerWindow(long parent_handle, long header_handle,
                                           long *banner) override;

    // IProvideClassInfo2
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo **info) override
    {
        *info = typeInfo(CLSID_VantorHtmlCtrl);
        return *info ? S_OK : E_UNEXPECTED;
    }
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID *guid) override
    {
        // Only the default source interface can be asked for.
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID || !guid)
            return E_INVALIDARG;
        *guid = DIID__IVantorHtmlCtrlEvents;
        return S_OK;
    }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints **out) override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, DIID__IVantorHtmlCtrlEvents))
            return CONNECT_E_NOCONNECTION;
        *out = &m_events;
        // This raises the control's own count, so a client holding the connection point also keeps
        // the control alive.
        m_events.AddRef();
        return S_OK;
    }

    // IPersistStreamInit: the control has no properties to keep.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *clsid) override
    {
        *clsid = CLSID_VantorHtmlCtrl;
        return S_OK;
    }
    // S_FALSE means unchanged, so a container has no reason to save. Load and Save succeed without
    // touching the stream, and the size is 0 to match.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(LPSTREAM) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Save(LPSTREAM, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER *size) override
    {
        size->QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InitNew() override { return S_OK; }

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite *site) override
    {
        // The new site is referenced before the old one is released: if both are the same object,
        // the other order could destroy it in between. A null site just drops the old one.
        if (site)
            site->AddRef();
        if (m_site)
            m_site->Release();
        m_site = site;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite **site) override
    {
        *site = m_site;
        // The caller gets its own reference. With no site set, the call succeeds and gives null.
        if (m_site)
            m_site->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Only the window goes away. The save option is ignored, as there is nothing to save, and the
    // site is kept until it is replaced or the control is destroyed.
    HRESULT STDMETHODCALLTYPE Close(DWORD) override
    {
        InPlaceDeactivate();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject *, BOOL, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite *site, LONG, HWND parent,
                                     LPCRECT rect) override;
    // The verbs are read from the registry under the CLSID, so the answer depends on how the class
    // is registered.
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB **verbs) override
    {
        return OleRegEnumVerbs(CLSID_VantorHtmlCtrl, verbs);
    }
    HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID *clsid) override { return GetClassID(clsid); }
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR *type) override
    {
        return OleRegGetUserType(CLSID_VantorHtmlCtrl, form, type);
    }
    // Only remembers the size for GetExtent. A window on screen is moved and resized by
    // SetObjectRects instead.
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL *size) override
    {
        if (aspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        m_extent = *size;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL *size) override
    {
        if (aspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        *size = m_extent;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink *sink, DWORD *cookie) override
    {
        // The holder is created on the first request. Until then, Unadvise and EnumAdvise have
        // nothing to ask and return an error.
        if (!m_adviseHolder && FAILED(CreateOleAdviseHolder(&m_adviseHolder)))
            return E_OUTOFMEMORY;
        return m_adviseHolder->Advise(sink, cookie);
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
    {
        return m_adviseHolder ? m_adviseHolder->Unadvise(cookie) : OLE_E_NOCONNECTION;
    }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA **out) override
    {
        return m_adviseHolder ? m_adviseHolder->EnumAdvise(out) : E_FAIL;
    }
    // The same number stands as text in kClassScript. Containers may read either one, so change
    // them together.
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD *status) override
    {
        if (aspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        *status = 131473; // as registered under MiscStatus\1
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE *) override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceObject: windowed only.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND *window) override
    {
        *window = m_window;
        // There is a window only between activation by DoVerb and InPlaceDeactivate; outside that
        // time the call fails.
        return m_window ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override
    {
        // The handle is cleared after the window is destroyed, so a second call does nothing and
        // the next show verb creates a new window.
        if (m_window)
            DestroyWindow(m_window);
        m_window = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT) override
    {
        // Turns the corners into a size: 10, 20, 110, 70 becomes 100 by 50 at 10, 20. The clipping
        // rectangle is not used, and without a window the call succeeds idly.
        if (m_window && position)
            MoveWindow(m_window, position->left, position->top, position->right - position->left,
                       position->bottom - position->top, TRUE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }

    // IOleInPlaceActiveObject
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow *, BOOL) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }

    // IViewObject2
    HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG, void *, DVTARGETDEVICE *, HDC, HDC draw,
                                   LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE *)(ULONG_PTR),
                                   ULONG_PTR) override
    {
        if (aspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        if (!draw || !bounds)
            return E_INVALIDARG;
        // Copied field by field because the bounds are a RECTL, a different type from the RECT
        // that the drawing calls take.
        RECT r{bounds->left, bounds->top, bounds->right, bounds->bottom};
        // The same colour as the background of the live window. System brushes are shared and must
        // not be deleted.
        FillRect(draw, &r, GetSysColorBrush(COLOR_MENU));
        // Vertical centring works only together with DT_SINGLELINE.
        DrawTextA(draw, "VantorHtmlCtrl", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetColorSet(DWORD, LONG, void *, DVTARGETDEVICE *, HDC,
                                          LOGPALETTE **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Freeze(DWORD, LONG, void *, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unfreeze(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink *sink) override
    {
        // Referenced before the old sink is released, for the same reason as in SetClientSite.
        // There is room for one sink; a new one replaces it, and null ends the connection.
        if (sink)
            sink->AddRef();
        if (m_viewSink)
            m_viewSink->Release();
        m_viewSink = sink;
        m_viewAspects = aspects;
        m_viewFlags = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAdvise(DWORD *aspects, DWORD *flags, IAdviseSink **sink) override
    {
        // Each output may be null and is then left out. The sink is returned with a reference for
        // the caller.
        if (aspects)
            *aspects = m_viewAspects;
        if (flags)
            *flags = m_viewFlags;
        if (sink) {
            *sink = m_viewSink;
            if (m_viewSink)
                m_viewSink->AddRef();
        }
        return S_OK;
    }
    // The form of IViewObject2, with two more parameters that make no difference here; it gives
    // the same answer as IOleObject.
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG, DVTARGETDEVICE *, LPSIZEL size) override
    {
        return GetExtent(aspect, size);
    }

    // The host's browser events.
    void OnBrowserEvent(DISPID id)
    {
        // Before BannerWindow, and after it has failed, there is nothing to switch.
        if (!m_banner)
            return;
        // While a page loads, the header stands in for the banner; when the load is complete, the
        // two change places again. Other events leave both windows as they are.
        if (id == kDispBrowserDownloadBegin) {
            ShowWindow(m_banner, SW_HIDE);
            ShowWindow(m_header, SW_SHOW);
        } else if (id == kDispBrowserDownloadComplete) {
            ShowWindow(m_banner, SW_SHOW);
            ShowWindow(m_header, SW_HIDE);
        }
    }
    void OnClick(IDispatch *body, const VARIANT &colour)
    {
        win32::BannerView *view = currentView();
        // A click counts only if it names the body of the page now in the view. One from an
        // earlier page, or one arriving after the window is gone, is dropped without an error.
        if (view && body && body == view->Body())
            view->SetBackground(colour);
    }

  private:
    // Use this and not m_view directly: the members keep their old values when the window is
    // destroyed from outside, so the handle has to be tested each time.
    win32::BannerView *currentView()
    {
        // The view is its window's: gone with the window.
        return m_banner && IsWindow(m_banner) ? m_view : nullptr;
    }

    // Starts at 1, so a new control already belongs to its creator, who must release it.
    LONG m_references = 1;
    ExternalUI m_ui;
    BrowserSink m_sink;
    EventsPoint m_events;
    HWND m_window = nullptr; // the control's own window when in place
    // The header belongs to the caller and is only shown or hidden here.
    HWND m_header = nullptr, m_banner = nullptr;
    win32::BannerView *m_view = nullptr;
    IOleClientSite *m_site = nullptr;
    IOleAdviseHolder *m_adviseHolder = nullptr;
    IAdviseSink *m_viewSink = nullptr;
    DWORD m_viewAspects = 0, m_viewFlags = 0;
    SIZEL m_extent;
};

// Answers for the page's object alone: the control's other interfaces cannot be reached from here,
// although the references are counted on the control.
HRESULT STDMETHODCALLTYPE ExternalUI::QueryInterface(REFIID iid, void **out)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, IID_IVantorHtmlCtrlUI)) {
        *out = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
// As long as the page holds its external object, the control cannot be deleted and m_owner stays
// valid. Without this, a script could call into freed memory.
ULONG STDMETHODCALLTYPE ExternalUI::AddRef()
{
    return m_owner->AddRef();
}
ULONG STDMETHODCALLTYPE ExternalUI::Release()
{
    return m_owner->Release();
}
void STDMETHODCALLTYPE ExternalUI::OnClick(IDispatch *body, VARIANT colour)
{
    m_owner->OnClick(body, colour);
}

// Accepts only the two general interfaces, so an event source must be content with IDispatch.
HRESULT STDMETHODCALLTYPE BrowserSink::QueryInterface(REFIID iid, void **out)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
        *out = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
// The browser's connection to this sink holds the control as well, so the control lives at least
// until the source lets go.
ULONG STDMETHODCALLTYPE BrowserSink::AddRef()
{
    return m_owner->AddRef();
}
ULONG STDMETHODCALLTYPE BrowserSink::Release()
{
    return m_owner->Release();
}
HRESULT STDMETHODCALLTYPE BrowserSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *,
                                              VARIANT *, EXCEPINFO *, UINT *)
{
    // The event's arguments are not looked at. Success is returned even for ids that the control
    // ignores.
    m_owner->OnBrowserEvent(id);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EventsPoint::QueryInterface(REFIID iid, void **out)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
        *out = static_cast<IConnectionPoint *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE EventsPoint::AddRef()
{
    return m_owner->AddRef();
}
ULONG STDMETHODCALLTYPE EventsPoint::Release()
{
    return m_owner->Release();
}
HRESULT STDMETHODCALLTYPE EventsPoint::GetConnectionPointContainer(IConnectionPointContainer **out)
{
    // Goes through QueryInterface, so the reference that the caller has to release is already
    // counted.
    return m_owner->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(out));
}
HRESULT STDMETHODCALLTYPE EventsPoint::Advise(IUnknown *sink, DWORD *cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    // Holds a reference from whichever query succeeds. Plain IDispatch is the second choice, since
    // an event interface of this kind is called through Invoke anyway.
    IUnknown *events = nullptr;
    if (FAILED(sink->QueryInterface(DIID__IVantorHtmlCtrlEvents,
                                    reinterpret_cast<void **>(&events))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&events))))
        return CONNECT_E_CANNOTCONNECT;
    // The list keeps the reference obtained above. The cookie is the size after the append, so the
    // first client gets 1 and 0 is never a valid cookie.
    m_sinks.push_back(events);
    *cookie = static_cast<DWORD>(m_sinks.size());
    return S_OK;
}
HRESULT STDMETHODCALLTYPE EventsPoint::Unadvise(DWORD cookie)
{
    // With cookies 1 and 2 given out, Unadvise(1) empties slot 0, and 2 still finds slot 1. A
    // second Unadvise(1) ends here, and the next client gets 3.
    if (cookie == 0 || cookie > m_sinks.size() || !m_sinks[cookie - 1])
        return CONNECT_E_NOCONNECTION;
    m_sinks[cookie - 1]->Release();
    m_sinks[cookie - 1] = nullptr;
    return S_OK;
}

// The advertising server of the banner: a setting.
std::string bannerServer()
{
    // Stays empty when the settings key cannot be opened, and is passed to the view like that.
    std::string server;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        ReadRegistryText(key, "BannerServer", &server, kPathCapacity);
        RegCloseKey(key);
    }
    return server;
}

// Creates the host window, attaches the browser view, and only then gives the handle to the
// caller. On a failure after the null check, the caller's handle is 0 and no banner is left behind
// in the members.
HRESULT STDMETHODCALLTYPE HtmlCtrl::BannerWindow(long parent_handle, long header_handle,
                                                 long *banner)
{
    if (!banner)
        return E_POINTER;
    // The handles travel as 32-bit numbers and are widened through INT_PTR, which carries the sign
    // along as Windows expects of handles.
    HWND parent = reinterpret_cast<HWND>(static_cast<INT_PTR>(parent_handle));
    m_header = reinterpret_cast<HWND>(static_cast<INT_PTR>(header_handle));
    // Cleared before anything can fail, so that browser events and clicks are ignored until a new
    // banner stands.
    m_banner = nullptr;
    m_view = nullptr;
    *banner = 0;

    HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSA type{};
    type.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = DefWindowProcA;
    type.hInstance = module;
    // A system colour number plus one is the form in which a window class takes a colour in place
    // of a brush.
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
    type.lpszClassName = kHostClass;
    RegisterClassA(&type); // already registered: fine

    // Zeroed first, so a failed GetClientRect gives an empty area and not random coordinates.
    RECT client{};
    GetClientRect(parent, &client);
    // Centred in the parent, with three pixels added to the right. In a client area of 600 by 100
    // the host stands at 54, 15; in a narrower one, such as 400, x becomes negative and both sides
    // are cut off.
    HWND host = CreateWindowExA(0, kHostClass, "", WS_CHILD | WS_VISIBLE,
                                (client.right - kBannerWidth) / 2 + 3,
                                (client.bottom - kBannerHeight) / 2, kBannerWidth, kBannerHeight,
                                parent, reinterpret_cast<HMENU>(kBannerId), module, nullptr);
    // The error code is read at once, before another call can overwrite it.
    if (!host)
        return HRESULT_FROM_WIN32(GetLastError());
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // Room for the longest path plus the 11 characters of scheme, slash, number and terminator.
    char url[MAX_PATH + 32];
    // Names resource 102 of the running program, so the first page comes from the executable and
    // needs no network.
    wsprintfA(url, "res://%s/%0d", path, 102);
    HRESULT result = S_OK;
    // The host window is the banner before its first load begins.
    m_banner = host;
    win32::BannerView *view =
        win32::BannerView::Attach(host, url, bannerServer(), &m_sink, &result);
    if (!view) {
        // Cleared before the window is destroyed, so an event that arrives during the teardown
        // finds no banner. The error returned is the one that Attach stored.
        m_banner = nullptr;
        DestroyWindow(host);
        return result;
    }
    // Set only now, so a click that comes in while the view is still being attached is ignored.
    m_view = view;
    *banner = static_cast<long>(reinterpret_cast<INT_PTR>(host));
    return S_OK;
}

// All the showing verbs do the same: they create the control's window the first time and just show
// it afterwards. Hiding keeps the window, so a later show brings the same one back.
HRESULT STDMETHODCALLTYPE HtmlCtrl::DoVerb(LONG verb, LPMSG, IOleClientSite *site, LONG,
                                           HWND parent, LPCRECT rect)
{
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE: {
        // A site given here is used only if none is set; it does not replace one from
        // SetClientSite.
        if (site && !m_site)
            SetClientSite(site);
        // An existing window stays where it is: the parent and rectangle of this call are not
        // used.
        if (m_window) {
            ShowWindow(m_window, SW_SHOW);
            return S_OK;
        }
        if (!parent)
            return E_INVALIDARG;
        // A container that gives no rectangle gets a window of 100 by 50 in the parent's corner.
        RECT r = rect ? *rect : RECT{0, 0, 100, 50};
        WNDCLASSA type{};
        type.lpfnWndProc = DefWindowProcA;
        type.hInstance = GetModuleHandleA(nullptr);
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
        type.lpszClassName = kHostClass;
        // Fails without harm if the class exists already, from an earlier activation or from
        // BannerWindow; the creation below works either way.
        RegisterClassA(&type);
        m_window = CreateWindowExA(0, kHostClass, "", WS_CHILD | WS_VISIBLE, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, parent, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        return m_window ? S_OK : E_FAIL;
    }
    case OLEIVERB_HIDE:
        if (m_window)
            ShowWindow(m_window, SW_HIDE);
        return S_OK;
    // This code has success severity, so a caller testing with FAILED does not take an unknown
    // verb for an error.
    default:
        return OLEOBJ_S_INVALIDVERB;
    }
}

// Static, because COM keeps a pointer to it from RegisterBannerClass until RevokeBannerClass.
win32::ClassFactory<HtmlCtrl> g_factory;

// The GUID text must equal APPID_VantorNew, and the AppID row of the class below refers to it.
const std::vector<win32::RegistryEntry> kAppIdScript = {
    // script 100
    {"AppID\\{4EE223A2-81AB-4474-AEF4-8626216F48FB}", "", "VantorNew", true},
    {"AppID\\VantorNew.EXE", "AppID", "{4EE223A2-81AB-4474-AEF4-8626216F48FB}", true},
};

// Links the names, the class and the type library to one another. LocalServer32 goes with
// CLSCTX_LOCAL_SERVER below: the class runs in this program and not as a DLL. Programmable,
// Control and Insertable carry no value, as it is the presence of these keys that counts.
const std::vector<win32::RegistryEntry> kClassScript = {
    // script 103
    {"VantorNew.VantorHtmlCtrl.1", "", "VantorHtmlCtrl Class", true},
    {"VantorNew.VantorHtmlCtrl.1\\CLSID", "", "{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}", false},
    {"VantorNew.VantorHtmlCtrl", "", "VantorHtmlCtrl Class", true},
    {"VantorNew.VantorHtmlCtrl\\CLSID", "", "{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}", false},
    {"VantorNew.VantorHtmlCtrl\\CurVer", "", "VantorNew.VantorHtmlCtrl.1", false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}", "", "VantorHtmlCtrl Class", true},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}", "AppID",
     "{4EE223A2-81AB-4474-AEF4-8626216F48FB}", false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}\\ProgID", "", "VantorNew.VantorHtmlCtrl.1",
     false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}\\VersionIndependentProgID", "",
     "VantorNew.VantorHtmlCtrl", false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}\\Programmable", nullptr, nullptr, false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}\\Control", nullptr, nullptr, false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}\\Insertable", nullptr, nullptr, false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}\\LocalServer32", "", "%MODULE%", false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}\\ToolboxBitmap32", "", "%MODULE%, 101", false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}\\MiscStatus", "", "0", false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}\\MiscStatus\\1", "", "131473", false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}\\TypeLib", "",
     "{17B01BCC-01F0-47C2-A4BC-DF4BEBA22657}", false},
    {"CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}\\Version", "", "1.0", false},
};

} // namespace

// One registration serves any number of clients, since REGCLS_MULTIPLEUSE keeps the class object
// available after the first. The cookie is needed for RevokeBannerClass.
HRESULT RegisterBannerClass(DWORD *cookie)
{
    return CoRegisterClassObject(CLSID_VantorHtmlCtrl, &g_factory, CLSCTX_LOCAL_SERVER,
                                 REGCLS_MULTIPLEUSE, cookie);
}

// Stops new clients from reaching the class object. Controls already created are not affected and
// live on by their own count.
void RevokeBannerClass(DWORD cookie)
{
    CoRevokeClassObject(cookie);
}

// Works in three steps and stops at the first failure, returning its code. Entries written by the
// earlier steps stay in the registry.
HRESULT RegisterServer(const char *module_path)
{
    HRESULT result = win32::RegisterEntries(kAppIdScript, module_path);
    if (SUCCEEDED(result))
        result = win32::RegisterEntries(kClassScript, module_path);
    if (SUCCEEDED(result))
        result = win32::RegisterTypeLibrary(module_path);
    return result;
}

// Unlike registration, runs all three steps whatever fails, so that one missing entry does not
// keep the rest from being removed. If several fail, the type library's code wins, then that of
// the classes.
HRESULT UnregisterServer()
{
    HRESULT result = win32::UnregisterEntries(kAppIdScript);
    HRESULT classes = win32::UnregisterEntries(kClassScript);
    // Version 1.0, the same as in the Version row of kClassScript; another number would leave the
    // library registered.
    HRESULT library = win32::UnregisterTypeLibrary(LIBID_VANTORNEWLib, 1, 0);
    if (FAILED(classes))
        result = classes;
    if (FAILED(library))
        result = library;
    return result;
}

} // namespace vantor

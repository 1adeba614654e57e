// Writes the program's type library VANTORNEWLib (embedded as its type
// library resource 1): the dual interface IVantorHtmlCtrl, the dispatch
// interfaces IVantorHtmlCtrlUI and _IVantorHtmlCtrlEvents and the class
// VantorHtmlCtrl, with IDispatch and VARIANT from the system's stdole2.
// Run under Wine at build time:  make_typelib OUTPUT.tlb
#include <windows.h>

#include <oleauto.h>

#include <cstdio>

namespace
{

const GUID kLibrary = {
    0x17B01BCC, 0x01F0, 0x47C2, {0xA4, 0xBC, 0xDF, 0x4B, 0xEB, 0xA2, 0x26, 0x57}};
const GUID kControl = {
    0xF779DDA5, 0x8DCC, 0x4F83, {0xAA, 0x5F, 0x90, 0xEA, 0x85, 0x94, 0x25, 0x38}};
const GUID kUi = {0x95C030CC, 0x624C, 0x4173, {0xA5, 0x63, 0xAA, 0x19, 0x94, 0x7B, 0x36, 0xC5}};
const GUID kEvents = {0xE651E74B, 0xE003, 0x4968, {0x87, 0xF8, 0x97, 0x1E, 0x70, 0xED, 0xB6, 0x37}};
const GUID kClass = {0x65BB837D, 0x1DDA, 0x44EF, {0xA0, 0xF9, 0x1B, 0x47, 0x62, 0x78, 0xDB, 0xDB}};

int g_line = 0;

bool check(HRESULT result, int line)
{
    if (FAILED(result)) {
        std::fprintf(stderr, "make_typelib: line %d failed with 0x%08lx\n", line,
                     static_cast<unsigned long>(result));
        g_line = line;
        return false;
    }
    return true;
}
#define CHECK(call)                                                                                \
    if (!check((call), __LINE__))                                                                  \
    return 1

ITypeInfo *typeInfoOf(ICreateTypeInfo *creating)
{
    ITypeInfo *info = nullptr;
    creating->QueryInterface(IID_ITypeInfo, reinterpret_cast<void **>(&info));
    return info;
}

// One parameter of a function description.
ELEMDESC param(VARTYPE type, USHORT flags, TYPEDESC *pointee = nullptr)
{
    ELEMDESC e{};
    if (pointee) {
        e.tdesc.vt = VT_PTR;
        e.tdesc.lptdesc = pointee;
    } else {
        e.tdesc.vt = type;
    }
    e.paramdesc.wParamFlags = flags;
    return e;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_typelib OUTPUT.tlb\n");
        return 2;
    }
    WCHAR output[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, output, MAX_PATH);
    CoInitialize(nullptr);

    ITypeLib *stdole = nullptr;
    CHECK(LoadTypeLib(L"stdole2.tlb", &stdole));
    ITypeInfo *dispatch = nullptr;
    CHECK(stdole->GetTypeInfoOfGuid(IID_IDispatch, &dispatch));

    ICreateTypeLib2 *library = nullptr;
    CHECK(CreateTypeLib2(SYS_WIN32, output, &library));
    CHECK(library->SetGuid(kLibrary));
    CHECK(library->SetVersion(1, 0));
    CHECK(library->SetName(const_cast<LPOLESTR>(L"VANTORNEWLib")));
    CHECK(library->SetDocString(const_cast<LPOLESTR>(L"VantorNew 1.0 Type Library")));
    CHECK(library->SetLcid(0));

    // IVantorHtmlCtrl: dual, after IDispatch's seven methods.
    ICreateTypeInfo *control = nullptr;
    CHECK(library->CreateTypeInfo(const_cast<LPOLESTR>(L"IVantorHtmlCtrl"), TKIND_INTERFACE,
                                  &control));
    CHECK(control->SetGuid(kControl));
    CHECK(control->SetTypeFlags(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION));
    CHECK(control->SetDocString(const_cast<LPOLESTR>(L"IVantorHtmlCtrl Interface")));
    HREFTYPE dispatch_ref = 0;
    CHECK(control->AddRefTypeInfo(dispatch, &dispatch_ref));
    CHECK(control->AddImplType(0, dispatch_ref));
    TYPEDESC long_type{};
    long_type.vt = VT_I4;
    {
        ELEMDESC out = param(VT_I4, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, &long_type);
        FUNCDESC f{};
        f.memid = 1;
        f.funckind = FUNC_PUREVIRTUAL;
        f.invkind = INVOKE_PROPERTYGET;
        f.callconv = CC_STDCALL;
        f.cParams = 1;
        f.lprgelemdescParam = &out;
        f.oVft = 7 * sizeof(void *);
        f.elemdescFunc.tdesc.vt = VT_HRESULT;
        CHECK(control->AddFuncDesc(0, &f));
        LPOLESTR names[] = {const_cast<LPOLESTR>(L"Window")};
        CHECK(control->SetFuncAndParamNames(0, names, 1));
    }
    {
        ELEMDESC params[3] = {param(VT_I4, PARAMFLAG_FIN), param(VT_I4, PARAMFLAG_FIN),
                              param(VT_I4, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, &long_type)};
        FUNCDESC f{};
        f.memid = 2;
        f.funckind = FUNC_PUREVIRTUAL;
        f.invkind = INVOKE_FUNC;
        f.callconv = CC_STDCALL;
        f.cParams = 3;
        f.lprgelemdescParam = params;
        f.oVft = 8 * sizeof(void *);
        f.elemdescFunc.tdesc.vt = VT_HRESULT;
        CHECK(control->AddFuncDesc(1, &f));
        LPOLESTR names[] = {
            const_cast<LPOLESTR>(L"BannerWindow"), const_cast<LPOLESTR>(L"hWndParent"),
            const_cast<LPOLESTR>(L"hWndHeader"), const_cast<LPOLESTR>(L"phWndBanner")};
        CHECK(control->SetFuncAndParamNames(1, names, 4));
    }
    CHECK(control->LayOut());

    // IVantorHtmlCtrlUI and _IVantorHtmlCtrlEvents: dispatch interfaces.
    ICreateTypeInfo *ui = nullptr;
    CHECK(library->CreateTypeInfo(const_cast<LPOLESTR>(L"IVantorHtmlCtrlUI"), TKIND_DISPATCH, &ui));
    CHECK(ui->SetGuid(kUi));
    CHECK(ui->SetDocString(const_cast<LPOLESTR>(L"IVantorHtmlCtrlUI Interface")));
    CHECK(ui->AddRefTypeInfo(dispatch, &dispatch_ref));
    CHECK(ui->AddImplType(0, dispatch_ref));
    {
        ELEMDESC params[2] = {param(VT_DISPATCH, PARAMFLAG_FIN), param(VT_VARIANT, PARAMFLAG_FIN)};
        FUNCDESC f{};
        f.memid = 1;
        f.funckind = FUNC_DISPATCH;
        f.invkind = INVOKE_FUNC;
        f.callconv = CC_STDCALL;
        f.cParams = 2;
        f.lprgelemdescParam = params;
        f.elemdescFunc.tdesc.vt = VT_VOID;
        CHECK(ui->AddFuncDesc(0, &f));
        LPOLESTR names[] = {const_cast<LPOLESTR>(L"OnClick"), const_cast<LPOLESTR>(L"pdispBody"),
                            const_cast<LPOLESTR>(L"varColor")};
        CHECK(ui->SetFuncAndParamNames(0, names, 3));
    }
    CHECK(ui->LayOut());

    ICreateTypeInfo *events = nullptr;
    CHECK(library->CreateTypeInfo(const_cast<LPOLESTR>(L"_IVantorHtmlCtrlEvents"), TKIND_DISPATCH,
                                  &events));
    CHECK(events->SetGuid(kEvents));
    CHECK(events->SetDocString(const_cast<LPOLESTR>(L"_IVantorHtmlCtrlEvents Interface")));
    CHECK(events->AddRefTypeInfo(dispatch, &dispatch_ref));
    CHECK(events->AddImplType(0, dispatch_ref));
    const wchar_t *event_names[] = {L"DownloadBegin", L"DownloadEnd"};
    for (UINT i = 0; i < 2; ++i) {
        FUNCDESC f{};
        f.memid = static_cast<MEMBERID>(i + 1);
        f.funckind = FUNC_DISPATCH;
        f.invkind = INVOKE_FUNC;
        f.callconv = CC_STDCALL;
        f.elemdescFunc.tdesc.vt = VT_VOID;
        CHECK(events->AddFuncDesc(i, &f));
        LPOLESTR names[] = {const_cast<LPOLESTR>(event_names[i])};
        CHECK(events->SetFuncAndParamNames(i, names, 1));
    }
    CHECK(events->LayOut());

    // The class: the control's interface, and the events as default source.
    ICreateTypeInfo *coclass = nullptr;
    CHECK(
        library->CreateTypeInfo(const_cast<LPOLESTR>(L"VantorHtmlCtrl"), TKIND_COCLASS, &coclass));
    CHECK(coclass->SetGuid(kClass));
    CHECK(coclass->SetTypeFlags(TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL));
    CHECK(coclass->SetDocString(const_cast<LPOLESTR>(L"VantorHtmlCtrl Class")));
    HREFTYPE control_ref = 0, events_ref = 0;
    CHECK(coclass->AddRefTypeInfo(typeInfoOf(control), &control_ref));
    CHECK(coclass->AddImplType(0, control_ref));
    CHECK(coclass->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT));
    CHECK(coclass->AddRefTypeInfo(typeInfoOf(events), &events_ref));
    CHECK(coclass->AddImplType(1, events_ref));
    CHECK(coclass->SetImplTypeFlags(1, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE));
    CHECK(coclass->LayOut());

    CHECK(library->SaveAllChanges());
    library->Release();
    CoUninitialize();
    return 0;
}

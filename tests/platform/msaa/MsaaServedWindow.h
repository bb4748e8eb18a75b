// A window that serves its own IAccessible, as browsers and toolkits that
// draw their controls do: its client area holds simple children (child ids
// of the client object) and a group, an object of its own with a simple
// child. It lives on the thread that makes it; the tests read it from
// there.
//
//   1 "Title"    static text, read-only
//   2 "Name"     text, editable, value "Ada"
//   3 "OK"       push button, default action "Press" (counted)
//   4 "Notes"    text that says yes to any value and keeps "stays"
//   5 "Options"  grouping: 1 "Bold", check box, checked, "Uncheck"
#pragma once

#include "MsaaTestSupport.h"

#include <oleacc.h>

#include <string>
#include <vector>

namespace quendel::msaa::test {

// IAccessible's interface id (MinGW's liboleacc.a carries one that fails).
inline constexpr IID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct ServedItem {
  std::wstring name;
  LONG role;
  LONG state;
  std::wstring value;  // empty with hasValue false: none
  bool hasValue;
  std::wstring defaultAction;
  bool keepsValue = false;  // says yes to put_accValue and changes nothing
};

// One IAccessible object with simple children, and at most one child
// object after them. Rows of 24 pixels down the window's client area.
class ServedObject final : public IAccessible {
 public:
  ServedObject(HWND hwnd, std::wstring name, LONG role, int firstRow, std::vector<ServedItem> items)
      : hwnd_(hwnd), name_(std::move(name)), role_(role), firstRow_(firstRow), items_(std::move(items)) {}

  void SetGroup(ServedObject* group) { group_ = group; }
  int presses() const { return presses_; }

  // IUnknown: the object lives as long as its window; counts are kept
  // only for COM's sake.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIidAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

  // IDispatch: not offered.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    *parent = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    *count = static_cast<LONG>(items_.size()) + (group_ != nullptr ? 1 : 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    *out = nullptr;
    if (child.vt != VT_I4) return E_INVALIDARG;
    if (group_ != nullptr && child.lVal == static_cast<LONG>(items_.size()) + 1) {
      group_->AddRef();
      *out = group_;
      return S_OK;
    }
    return Item(child) != nullptr ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    return Text(child, [](const ServedObject& o) { return o.name_; },
                [](const ServedItem& i) { return i.name; }, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    *out = nullptr;
    const ServedItem* item = Item(child);
    if (item == nullptr) return IsSelf(child) ? S_FALSE : E_INVALIDARG;
    if (!item->hasValue) return S_FALSE;
    *out = ::SysAllocString(item->value.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* out) override {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    ::VariantInit(out);
    const ServedItem* item = Item(child);
    if (item == nullptr && !IsSelf(child)) return E_INVALIDARG;
    out->vt = VT_I4;
    out->lVal = item != nullptr ? item->role : role_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    ::VariantInit(out);
    const ServedItem* item = Item(child);
    if (item == nullptr && !IsSelf(child)) return E_INVALIDARG;
    out->vt = VT_I4;
    out->lVal = item != nullptr ? item->state : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
    *file = nullptr;
    *topic = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    ::VariantInit(out);
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    ::VariantInit(out);
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    *out = nullptr;
    const ServedItem* item = Item(child);
    if (item == nullptr) return IsSelf(child) ? S_FALSE : E_INVALIDARG;
    if (item->defaultAction.empty()) return S_FALSE;
    *out = ::SysAllocString(item->defaultAction.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* x, LONG* y, LONG* w, LONG* h, VARIANT child) override {
    int row = firstRow_;
    LONG rows = static_cast<LONG>(items_.size());
    if (!IsSelf(child)) {
      if (Item(child) == nullptr) return E_INVALIDARG;
      row += child.lVal - 1 + (firstRow_ > 0 ? 1 : 0);  // a group's items below its own row
      rows = 1;
    } else if (firstRow_ > 0) {
      rows += 1;
    }
    POINT origin{0, 0};
    ::ClientToScreen(hwnd_, &origin);
    *x = origin.x + 10;
    *y = origin.y + 10 + row * 24;
    *w = 200;
    *h = rows * 24 - 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* out) override {
    ::VariantInit(out);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG, LONG, VARIANT* out) override {
    ::VariantInit(out);
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    const ServedItem* item = Item(child);
    if (item == nullptr || item->defaultAction.empty()) return DISP_E_MEMBERNOTFOUND;
    ++presses_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    ServedItem* item = Item(child);
    if (item == nullptr || !item->hasValue) return E_NOTIMPL;
    if (!item->keepsValue) item->value.assign(value, ::SysStringLen(value));
    return S_OK;
  }

 private:
  static bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
  ServedItem* Item(const VARIANT& child) {
    if (child.vt != VT_I4 || child.lVal < 1 || child.lVal > static_cast<LONG>(items_.size())) {
      return nullptr;
    }
    return &items_[static_cast<std::size_t>(child.lVal - 1)];
  }
  template <typename Self, typename OfItem>
  HRESULT Text(const VARIANT& child, Self self, OfItem ofItem, BSTR* out) {
    *out = nullptr;
    const ServedItem* item = Item(child);
    if (item == nullptr && !IsSelf(child)) return E_INVALIDARG;
    *out = ::SysAllocString((item != nullptr ? ofItem(*item) : self(*this)).c_str());
    return S_OK;
  }

  HWND hwnd_;
  std::wstring name_;
  LONG role_;
  int firstRow_;
  std::vector<ServedItem> items_;
  ServedObject* group_ = nullptr;
  ULONG refs_ = 1;
  int presses_ = 0;
};

// The window, on the calling thread.
class ServedWindow {
 public:
  ServedWindow() {
    RegisterFrameClass("QuendelMsaaServed", &Proc);
    hwnd_ = ::CreateWindowExA(0, "QuendelMsaaServed", "Served", WS_OVERLAPPEDWINDOW, 500, 60, 300,
                              260, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    client_ = std::make_unique<ServedObject>(
        hwnd_, L"Served", ROLE_SYSTEM_CLIENT, 0,
        std::vector<ServedItem>{
            {L"Title", ROLE_SYSTEM_STATICTEXT, STATE_SYSTEM_READONLY, L"", false, L""},
            {L"Name", ROLE_SYSTEM_TEXT, STATE_SYSTEM_FOCUSABLE, L"Ada", true, L""},
            {L"OK", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, L"", false, L"Press"},
            {L"Notes", ROLE_SYSTEM_TEXT, 0, L"stays", true, L"", true},
        });
    group_ = std::make_unique<ServedObject>(
        hwnd_, L"Options", ROLE_SYSTEM_GROUPING, 4,
        std::vector<ServedItem>{
            {L"Bold", ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_CHECKED, L"", false, L"Uncheck"}});
    client_->SetGroup(group_.get());
    ::SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd_);
  }
  ~ServedWindow() { Close(); }
  ServedWindow(const ServedWindow&) = delete;
  ServedWindow& operator=(const ServedWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  const ServedObject& client() const { return *client_; }
  const ServedObject& group() const { return *group_; }
  void Close() {
    if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ServedWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_GETOBJECT && self != nullptr && static_cast<LONG>(lParam) == OBJID_CLIENT) {
      return ::LresultFromObject(kIidAccessible, wParam, static_cast<IAccessible*>(self->client_.get()));
    }
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
  }

  HWND hwnd_ = nullptr;
  std::unique_ptr<ServedObject> client_;
  std::unique_ptr<ServedObject> group_;
};

}  // namespace quendel::msaa::test

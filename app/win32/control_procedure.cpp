#include "app/win32/control_procedure.h"

namespace pellomir::app::win32 {
namespace {

struct Installed {
    ControlProcedure procedure;
    void* data;
    WNDPROC classProcedure;
};

Installed* installedOn(HWND control) {
    return reinterpret_cast<Installed*>(GetWindowLongPtrW(control, GWLP_USERDATA));
}

LRESULT CALLBACK dispatch(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    Installed* installed = installedOn(control);
    if (installed == nullptr) {
        return DefWindowProcW(control, message, wParam, lParam);
    }
    if (message != WM_NCDESTROY) {
        return installed->procedure(control, message, wParam, lParam, installed->data);
    }
    const LRESULT result = installed->procedure(control, message, wParam, lParam, installed->data);
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(installed->classProcedure));
    SetWindowLongPtrW(control, GWLP_USERDATA, 0);
    delete installed;
    return result;
}

}  // namespace

bool setControlProcedure(HWND control, ControlProcedure procedure, void* data) {
    if (control == nullptr || installedOn(control) != nullptr) {
        return false;
    }
    auto* installed = new Installed{procedure, data, nullptr};
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(installed));
    installed->classProcedure =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dispatch)));
    if (installed->classProcedure == nullptr) {
        SetWindowLongPtrW(control, GWLP_USERDATA, 0);
        delete installed;
        return false;
    }
    return true;
}

LRESULT callClassProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    const Installed* installed = installedOn(control);
    if (installed == nullptr) {
        return DefWindowProcW(control, message, wParam, lParam);
    }
    return CallWindowProcW(installed->classProcedure, control, message, wParam, lParam);
}

}  // namespace pellomir::app::win32

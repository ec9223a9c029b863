// The real Win32 frmMain, under Wine, over fake services. Message boxes and the save dialog are the
// real ones: a timer of the test's thread, which their modal loops keep running, finds and answers them.
#include "app/win32/frm_main.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <oleacc.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/win32/message_loop.h"
#include "core/texts.h"
#include "platform/win32/wide_text.h"
#include "tests/support/date_box_rows.h"
#include "tests/support/fake_services.h"
#include "tests/support/window_texts.h"

namespace pellomir::app::win32 {
namespace {

using core::Control;
using platform::win32::narrowed;
using platform::win32::widened;
namespace texts = core::texts;

const char* const kMakerAddress = "https://maker.test/page";
constexpr const char* kProgramFolder = "C:\\Pellomir";

std::string classOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return narrowed(name);
}

std::string textOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return narrowed(text);
}

// A control's place and size in twips, relative to its parent's client area, at 15 twips to the pixel.
core::TwipRect twipsOf(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return {static_cast<int>(rect.left) * 15, static_cast<int>(rect.top) * 15,
            static_cast<int>(rect.right - rect.left) * 15, static_cast<int>(rect.bottom - rect.top) * 15};
}

LOGFONTW fontOf(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// The text colour the window gives a control when it paints.
COLORREF textColourOf(HWND window, HWND control, UINT message) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, RGB(1, 2, 3));
    SendMessageW(window, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    const COLORREF colour = GetTextColor(dc);
    DeleteDC(dc);
    return colour;
}

// Finds the next modal dialog of this thread (a message box or the save dialog) and acts on it. The
// action runs inside the dialog's own message loop.
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::function<void(HWND)> act) : act_(std::move(act)) {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 20, onTimer);
    }
    ~DialogAnswerer() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    bool answered() const { return answered_; }

private:
    static BOOL CALLBACK noteDialog(HWND window, LPARAM found) {
        if (IsWindowVisible(window) && classOf(window) == "#32770") {
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
        return TRUE;
    }

    static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD) {
        DialogAnswerer* self = current_;
        if (self == nullptr || self->answered_) {
            return;
        }
        HWND dialog = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), noteDialog, reinterpret_cast<LPARAM>(&dialog));
        if (dialog != nullptr) {
            self->answered_ = true;
            self->act_(dialog);
        }
    }

    static inline DialogAnswerer* current_ = nullptr;
    std::function<void(HWND)> act_;
    UINT_PTR timer_ = 0;
    bool answered_ = false;
};

// What a message box showed before the test pressed one of its buttons.
struct SeenBox {
    bool shown = false;
    std::string title;
    std::string text;
    std::vector<int> buttons;  // the codes of the buttons it has
    HICON icon = nullptr;
};

BOOL CALLBACK noteBoxChild(HWND child, LPARAM seen) {
    auto& box = *reinterpret_cast<SeenBox*>(seen);
    if (classOf(child) == "Static") {
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            box.icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        } else if (GetWindowTextLengthW(child) > 0) {
            box.text = textOf(child);
        }
    }
    return TRUE;
}

// Answers that press Enter, or Esc, where the box has put the keyboard focus, instead of a button.
constexpr int kPressEnter = 0;
constexpr int kPressEscape = -1;

// Answers the next message box by pressing the button with code `answer`, noting what it showed;
// `look` sees the box first.
std::unique_ptr<DialogAnswerer> answerNextBox(int answer, SeenBox& seen, std::function<void(HWND)> look = {}) {
    return std::make_unique<DialogAnswerer>([answer, &seen, look = std::move(look)](HWND box) {
        seen.shown = true;
        seen.title = textOf(box);
        EnumChildWindows(box, noteBoxChild, reinterpret_cast<LPARAM>(&seen));
        for (int code = IDOK; code <= IDNO; ++code) {
            if (HWND button = GetDlgItem(box, code); button != nullptr && IsWindowVisible(button)) {
                seen.buttons.push_back(code);
            }
        }
        if (look) {
            look(box);
        }
        if (answer == kPressEnter || answer == kPressEscape) {
            const WPARAM key = answer == kPressEnter ? VK_RETURN : VK_ESCAPE;
            HWND focused = GetFocus();
            HWND target = focused != nullptr && IsChild(box, focused) ? focused : box;
            PostMessageW(target, WM_KEYDOWN, key, 1);
            PostMessageW(target, WM_KEYUP, key, 0xC0000001);
            return;
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
    });
}

using testing::HeldRunner;
using testing::RealTimeClock;

// Each test program has a desktop of its own, so that windows of tests running at the same time take
// neither its focus nor its activation. Under Wine a named desktop is a virtual one, which shows its
// windows and boxes without waiting on a window manager.
class OwnDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        name_ = L"pellomir-tests-" + std::to_wstring(GetCurrentProcessId());
        // Wine's size of the named desktop; Windows ignores the key.
        const wchar_t size[] = L"1024x768";
        RegSetKeyValueW(HKEY_CURRENT_USER, kWineDesktops, name_.c_str(), REG_SZ, size, sizeof size);
        desktop_ = CreateDesktopW(name_.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        ASSERT_NE(desktop_, nullptr);
        ASSERT_TRUE(SetThreadDesktop(desktop_));
    }

    void TearDown() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, kWineDesktops, name_.c_str()); }

private:
    static constexpr const wchar_t* kWineDesktops = L"Software\\Wine\\Explorer\\Desktops";
    std::wstring name_;
    HDESK desktop_ = nullptr;
};
const auto* const kOwnDesktop = ::testing::AddGlobalTestEnvironment(new OwnDesktop);

class FrmMainTest : public ::testing::Test, protected testing::FakeServices {
protected:
    FrmMainTest() : FakeServices(platform::HostConventions::windows()) {
        clock.setLocal({{2028, 2, 29}, 9, 30, 5}, std::chrono::hours(8));
        files.addFolder("C:\\certs");
        files.addFolder(kProgramFolder);
    }

    frmMain& started() {
        window = std::make_unique<frmMain>(GetModuleHandleW(nullptr), services, platform::HostConventions::windows(),
                                           kProgramFolder, kMakerAddress);
        window->Form_Load();
        ShowWindow(window->handle(), SW_SHOWNORMAL);
        window->setFocus(Control::cmb_MaxLen);
        window->processPendingEvents();
        return *window;
    }

    HWND control(Control which) const { return window->control(which); }

    // Presses Tab (or another key) as the user would: through the window's dialog manager.
    void press(WPARAM key) {
        MSG message{GetFocus(), WM_KEYDOWN, key, 0, 0, {}};
        if (!IsDialogMessageW(window->handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        window->processPendingEvents();
    }

    // The control that holds the focus: a combo box's edit field counts as the combo box.
    HWND focused() const {
        HWND focus = GetFocus();
        if (focus != nullptr && GetParent(focus) == control(Control::cmb_MaxLen)) {
            return GetParent(focus);
        }
        return focus;
    }

    std::unique_ptr<frmMain> window;
};

TEST_F(FrmMainTest, EachControlHasItsClassCaptionPlaceAndSize) {
    const struct {
        const char* name;
        const char* windowClass;
        LONG kindStyle;  // the style bits that make the kind: BS_* for buttons, ES_MULTILINE, CBS_DROPDOWN
        bool insideFrame;
        std::string_view caption;
        core::TwipRect twips;
        bool blue;
    } rows[] = {
        {"cmb_MaxLen", "ComboBox", CBS_DROPDOWN, false, "", {1080, 90, 1155, 315}, true},
        {"meb_EndDate", "Edit", 0, false, "____/__/__", {3450, 90, 1155, 285}, true},
        {"txt_URL", "Edit", 0, false, "", {1080, 510, 4395, 285}, true},
        {"txt_SavePath", "Edit", 0, false, "", {1080, 900, 4395, 285}, true},
        {"opt_Type(0)", "Button", BS_RADIOBUTTON, false, texts::kOptionClientOnly, {150, 1350, 1455, 195}, false},
        {"opt_Type(1)", "Button", BS_RADIOBUTTON, false, texts::kOptionClientAndServer, {1710, 1350, 2325, 195}, false},
        {"txt_SrvReq", "Edit", ES_MULTILINE, true, "", {90, 270, 5205, 1485}, true},
        {"chk_AutoReq", "Button", BS_AUTOCHECKBOX, true, texts::kCheckAutoRequest, {90, 1860, 1635, 195}, false},
        {"cmd_Create", "Button", BS_PUSHBUTTON, false, texts::kButtonCreate, {120, 4320, 1365, 435}, false},
        {"cmd_Sign", "Button", BS_PUSHBUTTON, false, texts::kButtonSign, {1500, 4320, 1365, 435}, false},
        {"cmd_Cancel", "Button", BS_PUSHBUTTON, false, texts::kButtonClose, {2880, 4320, 1365, 435}, false},
        {"lab_Quillmar", "Static", SS_CENTER, false, texts::kMakerLink, {4320, 4440, 1155, 195}, true},
        {"lab_Title(0)", "Static", SS_LEFT, false, texts::kTitleKeyLength, {150, 150, 915, 195}, false},
        {"lab_Title(2)", "Static", SS_LEFT, false, texts::kTitleAddress, {150, 570, 915, 195}, false},
        {"lab_Title(3)", "Static", SS_LEFT, false, texts::kTitleSavePath, {150, 960, 915, 195}, false},
        {"fae_Main", "Button", BS_GROUPBOX, false, texts::kFrameRequest, {120, 1680, 5385, 2175}, false},
        {"lab_Status", "Static", SS_CENTER, false, "", {150, 3960, 5355, 195}, true},
        {"lab_Title(4)", "Static", SS_LEFT, false, texts::kTitleEndDate, {2520, 150, 915, 195}, false},
    };
    // A window as created, before its start-up step fills anything in.
    frmMain created(GetModuleHandleW(nullptr), services, platform::HostConventions::windows(), kProgramFolder,
                    kMakerAddress);
    ASSERT_NE(created.handle(), nullptr);
    ASSERT_EQ(std::size(rows), core::kControls.size());
    const COLORREF blue = RGB(0, 0, 255);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        ASSERT_EQ(core::kControls[i].name, row.name) << "the table is in tab order";
        HWND control = created.control(i);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(classOf(control), row.windowClass);
        const LONG style = GetWindowLongW(control, GWL_STYLE);
        if (row.windowClass == std::string_view("Button")) {
            EXPECT_EQ(style & BS_TYPEMASK, row.kindStyle);
        } else if (row.windowClass == std::string_view("Static")) {
            EXPECT_EQ(style & SS_TYPEMASK, row.kindStyle);
            EXPECT_TRUE(style & SS_NOPREFIX) << "an & in a path shows as it is";
        } else if (row.kindStyle != 0) {
            EXPECT_EQ(style & row.kindStyle, row.kindStyle);
        }
        EXPECT_EQ(GetParent(control), row.insideFrame ? created.control(Control::fae_Main) : created.handle());
        EXPECT_EQ(twipsOf(control), row.twips);
        EXPECT_EQ(textOf(control), row.caption);
        EXPECT_TRUE(IsWindowEnabled(control));
        EXPECT_TRUE(style & WS_VISIBLE);
        if (row.kindStyle == BS_RADIOBUTTON || row.kindStyle == BS_AUTOCHECKBOX) {
            EXPECT_EQ(SendMessageW(control, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        }
        const bool entry =
            row.windowClass != std::string_view("Static") && row.windowClass != std::string_view("Button");
        const COLORREF colour = textColourOf(created.handle(), control, entry ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
        EXPECT_EQ(colour == blue, row.blue) << std::hex << colour;
    }
    EXPECT_EQ(SendMessageW(created.control(Control::cmb_MaxLen), CB_GETCOUNT, 0, 0), 0);
    EXPECT_FALSE(GetWindowLongW(created.control(Control::cmb_MaxLen), GWL_STYLE) & CBS_SORT);
    const LONG request = GetWindowLongW(created.control(Control::txt_SrvReq), GWL_STYLE);
    EXPECT_EQ(request & (ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL), ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL);
    EXPECT_FALSE(request & ES_AUTOVSCROLL && !(request & ES_AUTOHSCROLL)) << "lines are not wrapped";
}

// Answers every message box of this thread as it comes, No (or Yes) to a question and OK otherwise,
// noting the text of each.
class EveryBoxAnswerer {
public:
    explicit EveryBoxAnswerer(bool yesToQuestions = false) : toQuestions_(yesToQuestions ? IDYES : IDNO) {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 20, onTimer);
    }
    ~EveryBoxAnswerer() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    EveryBoxAnswerer(const EveryBoxAnswerer&) = delete;
    EveryBoxAnswerer& operator=(const EveryBoxAnswerer&) = delete;

    std::vector<std::string> texts;

private:
    static BOOL CALLBACK answer(HWND window, LPARAM) {
        if (!IsWindowVisible(window) || classOf(window) != "#32770" || current_->answered_.count(window) != 0) {
            return TRUE;
        }
        current_->answered_.insert(window);
        SeenBox seen;
        EnumChildWindows(window, noteBoxChild, reinterpret_cast<LPARAM>(&seen));
        current_->texts.push_back(seen.text);
        const int button = GetDlgItem(window, current_->toQuestions_) != nullptr ? current_->toQuestions_ : IDOK;
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
        return TRUE;
    }
    static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD) {
        if (current_ != nullptr) {
            EnumThreadWindows(GetCurrentThreadId(), answer, 0);
        }
    }

    static inline EveryBoxAnswerer* current_ = nullptr;
    int toQuestions_;
    std::set<HWND> answered_;
    UINT_PTR timer_ = 0;
};

// Notes every text the status label is given, as the label holds it afterwards.
LRESULT CALLBACK noteStatus(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR seen) {
    const LRESULT result = DefSubclassProc(label, message, wParam, lParam);
    if (message == WM_SETTEXT) {
        reinterpret_cast<std::set<std::string>*>(seen)->insert(textOf(label));
    }
    return result;
}

// The captions and the title as the controls hold them, against the design's own texts.
TEST_F(FrmMainTest, CaptionsAndTitleAreTheDesignsOwn) {
    frmMain& w = started();
    for (const testing::WindowText& row : testing::windowTexts()) {
        SCOPED_TRACE(row.where);
        if (row.kind == testing::TextKind::title) {
            EXPECT_TRUE(testing::shows(textOf(w.handle()), row));
        } else if (row.kind == testing::TextKind::caption) {
            const core::ControlLayout* layout = core::layoutNamed(row.where);
            ASSERT_NE(layout, nullptr);
            EXPECT_TRUE(
                testing::shows(textOf(w.control(static_cast<std::size_t>(layout - core::kControls.data()))), row));
        }
    }
}

// Each message as its box shows it, from the click of its scenario in the real window, and every
// status line as the label holds it during the runs.
TEST_F(FrmMainTest, MessagesAndStatusLinesAreTheDesignsOwn) {
    std::set<std::string> statuses;
    for (const testing::WindowText& row : testing::windowTexts()) {
        if (row.kind != testing::TextKind::message || !testing::shownOn(row, platform::HostConventions::windows())) {
            continue;
        }
        SCOPED_TRACE(row.where);
        const auto scenarios = testing::scenariosShowing(row);
        for (const testing::TextScenario* showing : scenarios) {
            const testing::TextScenario& scenario = *showing;
            testing::FakeServices fakes(platform::HostConventions::windows());
            testing::HurryingClock hurrying;
            platform::Services hurried{fakes.files, hurrying,     fakes.runner,    fakes.version,
                                       fakes.shell, fakes.random, fakes.hostNames, fakes.trust};
            std::unique_ptr<frmMain> shown;
            testing::arrangeServices(fakes, scenario, kProgramFolder, "C:\\certs",
                                     [&shown] { SendMessageW(shown->control(Control::cmd_Sign), BM_CLICK, 0, 0); });
            hurrying.setReading(fakes.clock.reading());
            shown = std::make_unique<frmMain>(GetModuleHandleW(nullptr), hurried, platform::HostConventions::windows(),
                                              kProgramFolder, kMakerAddress);
            frmMain& w = *shown;
            w.Form_Load();
            ShowWindow(w.handle(), SW_SHOWNORMAL);
            w.processPendingEvents();
            SetWindowTextW(w.control(Control::cmb_MaxLen), widened(scenario.keyLength).c_str());
            SetWindowTextW(w.control(Control::meb_EndDate), widened(scenario.endDate).c_str());
            SetWindowTextW(w.control(Control::txt_URL), widened(scenario.address).c_str());
            const std::string saveFolder =
                testing::saveFolderFor(scenario, platform::HostConventions::windows(), "C:\\certs");
            SetWindowTextW(w.control(Control::txt_SavePath), widened(saveFolder).c_str());
            if (scenario.clientAndServer) {
                SendMessageW(w.control(Control::opt_Type1), BM_CLICK, 0, 0);
                SendMessageW(w.control(Control::chk_AutoReq), BM_SETCHECK,
                             scenario.autoRequest ? BST_CHECKED : BST_UNCHECKED, 0);
                SetWindowTextW(w.control(Control::txt_SrvReq), widened(scenario.request).c_str());
            }
            SetWindowSubclass(w.control(Control::lab_Status), noteStatus, 1, reinterpret_cast<DWORD_PTR>(&statuses));
            EveryBoxAnswerer answerer(scenario.answerYes);
            SendMessageW(w.control(scenario.button), BM_CLICK, 0, 0);
            RemoveWindowSubclass(w.control(Control::lab_Status), noteStatus, 1);

            EXPECT_TRUE(std::any_of(answerer.texts.begin(), answerer.texts.end(),
                                    [&row](const std::string& text) { return testing::shows(text, row); }))
                << "shown: " << (answerer.texts.empty() ? "nothing" : answerer.texts.front());
        }
        EXPECT_FALSE(scenarios.empty()) << "no click shows it";
    }
    for (const testing::WindowText& row : testing::windowTexts()) {
        if (row.kind == testing::TextKind::status && testing::shownOn(row, platform::HostConventions::windows())) {
            EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [&row](const std::string& status) {
                return testing::shows(status, row);
            })) << row.where;
        }
    }
}

TEST_F(FrmMainTest, WindowHasItsTitleBorderIconAndFont) {
    frmMain& w = started();
    EXPECT_EQ(textOf(w.handle()), "Pellomir");
    const LONG style = GetWindowLongW(w.handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "a fixed border";
    EXPECT_EQ(GetMenu(w.handle()), nullptr);

    // The icon from the program's resources: 32 x 32.
    const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(w.handle(), GCLP_HICON));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    // One font for every control, 8.25 points regular, whose glyphs cover every caption.
    const LOGFONTW font = fontOf(control(Control::cmd_Create));
    const std::wstring face = font.lfFaceName;
    EXPECT_TRUE(face == L"Microsoft JhengHei UI" || face == L"PMingLiU") << narrowed(face);
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_FALSE(font.lfItalic || font.lfUnderline || font.lfStrikeOut);
    for (std::size_t row = 0; row < core::kControls.size(); ++row) {
        const LOGFONTW each = fontOf(w.control(row));
        EXPECT_EQ(std::wstring(each.lfFaceName), face) << core::kControls[row].name;
        EXPECT_EQ(each.lfHeight, font.lfHeight) << core::kControls[row].name;
    }
    HDC dc = GetDC(w.handle());
    HGDIOBJ before =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control(Control::cmd_Create), WM_GETFONT, 0, 0)));
    for (const core::ControlLayout& row : core::kControls) {
        const std::wstring caption = widened(row.caption);
        std::vector<WORD> glyphs(caption.size());
        GetGlyphIndicesW(dc, caption.c_str(), static_cast<int>(caption.size()), glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_NE(glyphs[i], 0xFFFF) << row.name << ": no glyph for character " << i;
        }
    }
    SelectObject(dc, before);
    ReleaseDC(w.handle(), dc);
}

TEST_F(FrmMainTest, StartUpFillsTheDefaultsAndCentresTheWindow) {
    // The window shows what the start-up step sets on a model of the controls.
    testing::FakeWorld model;
    model.clock.setReading(clock.reading());
    model.window.onOptionClick = [](int) {};
    core::WindowHandlers({model.window, model.services, model.host, kProgramFolder}, kMakerAddress).Form_Load();

    frmMain& w = started();
    HWND list = control(Control::cmb_MaxLen);
    std::vector<std::string> entries;
    for (LRESULT i = 0; i < SendMessageW(list, CB_GETCOUNT, 0, 0); ++i) {
        std::wstring entry(static_cast<std::size_t>(SendMessageW(list, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()));
        entries.push_back(narrowed(entry.c_str()));
    }
    EXPECT_EQ(entries, model.window.listEntries());
    EXPECT_EQ(w.text(Control::cmb_MaxLen), model.window.control(Control::cmb_MaxLen).text);
    EXPECT_EQ(textOf(control(Control::meb_EndDate)), "2029/02/28");
    EXPECT_EQ(SendMessageW(control(Control::opt_Type0), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(control(Control::opt_Type1), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(control(Control::fae_Main)));
    EXPECT_FALSE(IsWindowEnabled(control(Control::txt_SrvReq)));
    EXPECT_FALSE(IsWindowEnabled(control(Control::chk_AutoReq)));
    for (Control entry : {Control::txt_URL, Control::txt_SavePath, Control::txt_SrvReq, Control::lab_Status}) {
        EXPECT_EQ(textOf(control(entry)), "");
    }
    EXPECT_EQ(SendMessageW(control(Control::chk_AutoReq), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(fontOf(control(Control::lab_Status)).lfWeight, FW_NORMAL);
    for (Control button : {Control::cmd_Create, Control::cmd_Sign, Control::cmd_Cancel}) {
        EXPECT_TRUE(IsWindowEnabled(control(button)));
    }

    // The outer size of the design; the window centred with the size it had before it was sized.
    RECT outer{};
    GetWindowRect(w.handle(), &outer);
    EXPECT_EQ(outer.right - outer.left, 382);
    EXPECT_EQ(outer.bottom - outer.top, 355);
    RECT designed{0, 0, 376, 330};
    AdjustWindowRectEx(&designed, static_cast<DWORD>(GetWindowLongW(w.handle(), GWL_STYLE)), FALSE, 0);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(outer.left, core::pixelsOf(static_cast<double>(
                              core::centredEdge(screenWidth * 15.0, (designed.right - designed.left) * 15.0))));
    EXPECT_EQ(outer.top, core::pixelsOf(static_cast<double>(
                             core::centredEdge(screenHeight * 15.0, (designed.bottom - designed.top) * 15.0))));

    EXPECT_EQ(focused(), control(Control::cmb_MaxLen)) << "the first control in the tab order";
}

// The key-length list, dropped down, shows its entries in the box's blue, as the Qt list does: the
// colour the window gives the list, and the pixels of the entries as drawn.
TEST_F(FrmMainTest, DroppedKeyLengthListIsBlue) {
    frmMain& w = started();
    HWND combo = control(Control::cmb_MaxLen);
    COMBOBOXINFO box{};
    box.cbSize = sizeof box;
    ASSERT_TRUE(GetComboBoxInfo(combo, &box));
    ASSERT_NE(box.hwndList, nullptr);
    EXPECT_EQ(textColourOf(w.handle(), box.hwndList, WM_CTLCOLORLISTBOX), RGB(0, 0, 255));
    EXPECT_NE(textColourOf(w.handle(), w.handle(), WM_CTLCOLORLISTBOX), RGB(0, 0, 255)) << "no other list is blue";

    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    w.processPendingEvents();
    ASSERT_TRUE(IsWindowVisible(box.hwndList));
    RedrawWindow(box.hwndList, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // The entries below the selected first one are drawn as text on the window's background.
    RECT second{};
    ASSERT_NE(SendMessageW(box.hwndList, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)), LB_ERR);
    RECT last{};
    ASSERT_NE(SendMessageW(box.hwndList, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&last)), LB_ERR);
    HDC dc = GetDC(box.hwndList);
    int blue = 0;
    int dark = 0;
    for (LONG y = second.top; y < last.bottom; ++y) {
        for (LONG x = second.left; x < second.right; ++x) {
            const COLORREF pixel = GetPixel(dc, x, y);
            if (pixel == CLR_INVALID) {
                continue;
            }
            const int r = GetRValue(pixel);
            const int g = GetGValue(pixel);
            const int b = GetBValue(pixel);
            if (b > 160 && r < 96 && g < 96) {
                ++blue;
            } else if (b < 96 && r < 96 && g < 96) {
                ++dark;
            }
        }
    }
    ReleaseDC(box.hwndList, dc);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_GT(blue, 20) << "blue pixels of the entries' digits";
    EXPECT_EQ(dark, 0) << "no entry drawn in black";
}

TEST_F(FrmMainTest, TabVisitsTheControlsInTheirOrder) {
    started();
    SendMessageW(control(Control::opt_Type1), BM_CLICK, 0, 0);
    ASSERT_TRUE(IsWindowEnabled(control(Control::txt_SrvReq)));
    window->setFocus(Control::cmb_MaxLen);
    // The option pair is one stop, at the selected option; the arrow keys move within it.
    const Control stops[] = {Control::meb_EndDate, Control::txt_URL,      Control::txt_SavePath, Control::opt_Type1,
                             Control::txt_SrvReq,  Control::chk_AutoReq,  Control::cmd_Create,   Control::cmd_Sign,
                             Control::cmd_Cancel,  Control::lab_Quillmar, Control::cmb_MaxLen};
    for (Control stop : stops) {
        press(VK_TAB);
        EXPECT_EQ(focused(), control(stop)) << core::layoutOf(stop).name;
    }
    for (Control unfocused : {Control::lab_Status, Control::fae_Main}) {
        EXPECT_FALSE(GetWindowLongW(control(unfocused), GWL_STYLE) & WS_TABSTOP);
    }

    // The focus coming from elsewhere, as when the window is activated again, selects nothing.
    window->setFocus(Control::cmb_MaxLen);
    window->setFocus(Control::opt_Type0);
    EXPECT_EQ(SendMessageW(control(Control::opt_Type0), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(IsWindowEnabled(control(Control::fae_Main)));

    window->setFocus(Control::opt_Type1);
    press(VK_LEFT);
    EXPECT_EQ(focused(), control(Control::opt_Type0));
    EXPECT_EQ(SendMessageW(control(Control::opt_Type0), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(control(Control::fae_Main))) << "the option's handler ran";
}

TEST_F(FrmMainTest, EnterAndEscPressNoButtonAndEnterInTheRequestStartsANewLine) {
    started();
    SendMessageW(control(Control::opt_Type1), BM_CLICK, 0, 0);
    SetWindowTextW(control(Control::txt_URL), L"www.example.com");
    for (Control entry : {Control::cmb_MaxLen, Control::meb_EndDate, Control::txt_URL, Control::txt_SavePath,
                          Control::cmd_Create, Control::cmd_Cancel}) {
        for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
            window->setFocus(entry);
            SeenBox seen;
            auto answerer = answerNextBox(IDNO, seen);
            press(key);
            EXPECT_FALSE(seen.shown) << core::layoutOf(entry).name << ", key " << key;
            EXPECT_FALSE(window->windowGone());
            EXPECT_EQ(runner.calls().size(), 0u);
            EXPECT_EQ(focused(), control(entry));
        }
    }
    window->setFocus(Control::txt_SrvReq);
    for (wchar_t c : std::wstring(L"-----BEGIN")) {
        SendMessageW(GetFocus(), WM_CHAR, c, 0);
    }
    press(VK_RETURN);
    for (wchar_t c : std::wstring(L"MIIB")) {
        SendMessageW(GetFocus(), WM_CHAR, c, 0);
    }
    EXPECT_EQ(window->text(Control::txt_SrvReq), std::optional<std::string>("-----BEGIN\r\nMIIB"));
    press(VK_ESCAPE);
    EXPECT_TRUE(IsWindow(control(Control::txt_SrvReq)));
    EXPECT_FALSE(window->windowGone());
}

void putOnClipboard(HWND owner, const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(data), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(data);
    SetClipboardData(CF_UNICODETEXT, data);
    CloseClipboard();
}

// The table of edits that the model of the date box and the Qt window follow too, typed, pasted and
// deleted as the keyboard and the clipboard reach the box.
TEST_F(FrmMainTest, DateBoxFollowsTheTableOfEdits) {
    using Kind = testing::DateBoxStep::Kind;
    started();
    HWND date = control(Control::meb_EndDate);
    for (const testing::DateBoxRow& row : testing::dateBoxRows()) {
        SCOPED_TRACE(row.what);
        SetFocus(date);
        window->setText(Control::meb_EndDate, "");
        window->setText(Control::meb_EndDate, std::string(row.start));
        for (const testing::DateBoxStep& step : row.steps) {
            switch (step.kind) {
                case Kind::select:
                    SendMessageW(date, EM_SETSEL, step.from, step.to);
                    break;
                case Kind::type:
                    for (wchar_t c : widened(step.text)) {
                        SendMessageW(date, WM_CHAR, c, 0);
                    }
                    break;
                case Kind::paste:
                    putOnClipboard(window->handle(), widened(step.text));
                    SendMessageW(date, WM_PASTE, 0, 0);
                    break;
                case Kind::backspace:
                    for (int i = 0; i < step.times; ++i) {
                        SendMessageW(date, WM_CHAR, VK_BACK, 0);
                    }
                    break;
                case Kind::erase:
                    SendMessageW(date, WM_KEYDOWN, VK_DELETE, 0);
                    break;
                case Kind::leave:
                    ASSERT_EQ(GetFocus(), date);
                    SetFocus(control(Control::txt_URL));
                    break;
            }
        }
        EXPECT_EQ(textOf(date), row.shown);
        DWORD begin = 0;
        DWORD end = 0;
        SendMessageW(date, EM_GETSEL, reinterpret_cast<WPARAM>(&begin), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(begin, row.caret);
        EXPECT_EQ(end, row.caret);
    }

    // An undo cannot bring back a text outside the places.
    putOnClipboard(window->handle(), L"2031-07-04");
    window->setText(Control::meb_EndDate, "");
    SendMessageW(date, WM_PASTE, 0, 0);
    EXPECT_EQ(textOf(date), "2031/07/04");
    SendMessageW(date, EM_UNDO, 0, 0);
    EXPECT_EQ(textOf(date), "2031/07/04");
}

TEST_F(FrmMainTest, MissingEntryWarnsAndFocusesTheEntry) {
    const struct {
        const char* what;
        Control button;
        const char* address;
        const char* saveFolder;
        const char* date;
        Control option;
        std::string_view message;
        Control focus;
    } rows[] = {
        {"create, no address", Control::cmd_Create, "", "C:\\certs", "2029/02/28", Control::opt_Type0,
         texts::kMissingAddress, Control::txt_URL},
        {"create, blank save folder", Control::cmd_Create, "www.example.com", "   ", "2029/02/28", Control::opt_Type0,
         texts::kMissingSavePath, Control::txt_SavePath},
        {"create, date deleted", Control::cmd_Create, "www.example.com", "C:\\certs", "", Control::opt_Type0,
         texts::kMissingEndDate, Control::meb_EndDate},
        {"create, server type without a request", Control::cmd_Create, "www.example.com", "C:\\certs", "2029/02/28",
         Control::opt_Type1, texts::kMissingRequest, Control::txt_SrvReq},
        {"sign, no address", Control::cmd_Sign, "", "C:\\certs", "2029/02/28", Control::opt_Type1,
         texts::kMissingAddress, Control::txt_URL},
        {"sign, no save folder", Control::cmd_Sign, "www.example.com", "", "2029/02/28", Control::opt_Type1,
         texts::kMissingSavePath, Control::txt_SavePath},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        started();
        SendMessageW(control(row.option), BM_CLICK, 0, 0);
        SetWindowTextW(control(Control::txt_URL), widened(row.address).c_str());
        SetWindowTextW(control(Control::txt_SavePath), widened(row.saveFolder).c_str());
        SetWindowTextW(control(Control::meb_EndDate), widened(row.date).c_str());

        SeenBox seen;
        auto answerer = answerNextBox(IDOK, seen);
        SendMessageW(control(row.button), BM_CLICK, 0, 0);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Pellomir");
        EXPECT_EQ(seen.text, row.message);
        EXPECT_EQ(seen.buttons, std::vector<int>{IDOK});
        EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_WARNING));
        window->processPendingEvents();
        EXPECT_EQ(focused(), control(row.focus));
        EXPECT_TRUE(runner.calls().empty());
        EXPECT_TRUE(IsWindowEnabled(control(Control::cmd_Create)));
    }
}

TEST_F(FrmMainTest, MessageBoxesShowTheirStyleAndReturnTheButtonsCode) {
    started();
    const struct {
        const char* what;
        int style;
        int answer;
        int code;
        std::vector<int> buttons;
        LPCWSTR icon;
    } rows[] = {
        {"question, Yes", 36, IDYES, IDYES, {IDYES, IDNO}, IDI_QUESTION},
        {"question, No", 36, IDNO, IDNO, {IDYES, IDNO}, IDI_QUESTION},
        {"question, Enter: Yes, the first button", 36, kPressEnter, IDYES, {IDYES, IDNO}, IDI_QUESTION},
        {"question with No as default, Enter", 292, kPressEnter, IDNO, {IDYES, IDNO}, IDI_QUESTION},
        {"question with No as default, Yes", 292, IDYES, IDYES, {IDYES, IDNO}, IDI_QUESTION},
        {"warning, OK", 48, IDOK, IDOK, {IDOK}, IDI_WARNING},
        {"warning, Enter", 48, kPressEnter, IDOK, {IDOK}, IDI_WARNING},
        {"information, OK", 64, IDOK, IDOK, {IDOK}, IDI_INFORMATION},
    };
    const std::string text = std::string(texts::kFilesMissing) + "\r\nC:\\certs\\www.example.com\\client.crt";
    for (const auto& row : rows) {
        SeenBox seen;
        auto answerer = answerNextBox(row.answer, seen);
        EXPECT_EQ(window->messageBox(text, row.style), row.code) << row.what;
        EXPECT_EQ(seen.title, "Pellomir") << row.what;
        EXPECT_EQ(seen.text, text) << row.what;
        EXPECT_EQ(seen.buttons, row.buttons) << row.what;
        EXPECT_EQ(seen.icon, LoadIconW(nullptr, row.icon)) << row.what;
    }
}

// A list too long for a box's text is there in full in a part of the box that scrolls; the box keeps
// the style's icon, buttons and default, and fits the screen with its buttons.
TEST_F(FrmMainTest, ABoxWithDetailsHoldsTheWholeListAndFitsTheScreen) {
    started();
    std::string text = "您貼上的請求檔要求下列名稱:";
    std::string details;
    for (int i = 1; i <= 1000; ++i) {
        const std::string name = "n" + std::to_string(i) + ".例子.tw";
        text += i <= 20 ? "\r\n" + name : "";
        details += (details.empty() ? "" : "\r\n") + name;
    }
    text += "\r\n及其他 980 個名稱\r\n確定要以您的 CA 簽署這些名稱嗎?";
    const struct {
        const char* what;
        int answer;
        int code;
    } rows[] = {
        {"Yes", IDYES, IDYES},
        {"No", IDNO, IDNO},
        {"Enter: No, the style's default", kPressEnter, IDNO},
        {"Esc: No", kPressEscape, IDNO},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SeenBox seen;
        std::string listed;
        bool scrolls = false;
        RECT box{};
        RECT screen{};
        std::vector<RECT> buttons;
        auto answerer = answerNextBox(row.answer, seen, [&](HWND shown) {
            HWND details = FindWindowExW(shown, nullptr, L"Edit", nullptr);
            ASSERT_NE(details, nullptr);
            listed = textOf(details);
            SCROLLINFO range{sizeof range, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
            scrolls = GetScrollInfo(details, SB_VERT, &range) && range.nMax >= static_cast<int>(range.nPage);
            for (int code : {IDYES, IDNO}) {
                buttons.emplace_back();
                GetWindowRect(GetDlgItem(shown, code), &buttons.back());
            }
            GetWindowRect(shown, &box);
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            GetMonitorInfoW(MonitorFromWindow(shown, MONITOR_DEFAULTTONEAREST), &monitor);
            screen = monitor.rcMonitor;
        });
        EXPECT_EQ(window->messageBoxWithDetails(text, details, 292), row.code);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Pellomir");
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_QUESTION));
        EXPECT_EQ(seen.buttons, (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(listed, details);
        EXPECT_TRUE(scrolls) << "a thousand names scroll inside the box";
        EXPECT_GE(box.top, screen.top);
        EXPECT_LE(box.bottom, screen.bottom) << "the box fits the screen";
        for (const RECT& button : buttons) {
            EXPECT_LE(button.bottom, box.bottom) << "its buttons are in it";
            EXPECT_GE(button.top, box.top);
        }
    }
}

TEST_F(FrmMainTest, CloseAsksAndClosesOnlyOnYesAndTheCloseBoxAsksNothing) {
    for (int answer : {IDNO, IDYES}) {
        frmMain& w = started();
        SetWindowTextW(control(Control::txt_URL), L"www.example.com");
        SeenBox seen;
        auto answerer = answerNextBox(answer, seen);
        SendMessageW(control(Control::cmd_Cancel), BM_CLICK, 0, 0);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, texts::kCloseQuestion);
        EXPECT_EQ(seen.buttons, (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_QUESTION));
        const bool closes = answer == IDYES;
        EXPECT_EQ(w.windowGone(), closes);
        EXPECT_EQ(IsWindowVisible(w.handle()) != FALSE, !closes);
        EXPECT_EQ(textOf(control(Control::txt_URL)), "www.example.com");
        MSG quit{};
        EXPECT_EQ(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, closes) << "the program ends";
    }

    frmMain& w = started();
    SeenBox seen;
    auto answerer = answerNextBox(IDNO, seen);
    SendMessageW(w.handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    w.processPendingEvents();
    EXPECT_FALSE(seen.shown);
    EXPECT_TRUE(w.windowGone());
    // A closed window shows no more boxes; a question counts as answered No.
    EXPECT_EQ(w.messageBox(std::string(texts::kCloseQuestion), core::kStyleQuestionYesNo), core::kButtonNo);
    EXPECT_EQ(w.messageBox(std::string(texts::kCompleted), core::kStyleInformation), core::kButtonOk);
    EXPECT_FALSE(seen.shown);
}

TEST_F(FrmMainTest, StatusLinePointersAndMakerLabel) {
    frmMain& w = started();
    w.setStatusText(std::string(texts::kStatusRunScript) + "C:\\Pellomir\\UserSign.bat");
    EXPECT_EQ(textOf(control(Control::lab_Status)),
              std::string(texts::kStatusRunScript) + "C:\\Pellomir\\UserSign.bat");
    w.setStatusBold(true);
    EXPECT_EQ(fontOf(control(Control::lab_Status)).lfWeight, FW_BOLD);
    EXPECT_EQ(fontOf(control(Control::lab_Status)).lfHeight, -11);
    w.setStatusBold(false);
    EXPECT_EQ(fontOf(control(Control::lab_Status)).lfWeight, FW_NORMAL);

    auto pointerOver = [&](HWND over) {
        SetCursor(nullptr);
        SendMessageW(w.handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(over), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    };
    EXPECT_EQ(pointerOver(control(Control::lab_Quillmar)), LoadCursorW(nullptr, IDC_HELP));
    w.setMousePointer(core::MousePointer::hourglass);
    for (Control over : {Control::lab_Quillmar, Control::txt_URL, Control::cmd_Sign}) {
        EXPECT_EQ(pointerOver(control(over)), LoadCursorW(nullptr, IDC_WAIT)) << core::layoutOf(over).name;
    }
    EXPECT_EQ(pointerOver(w.handle()), LoadCursorW(nullptr, IDC_WAIT));
    w.setMousePointer(core::MousePointer::normal);
    EXPECT_EQ(pointerOver(control(Control::lab_Quillmar)), LoadCursorW(nullptr, IDC_HELP));

    w.setEnabled(Control::cmd_Create, false);
    EXPECT_FALSE(IsWindowEnabled(control(Control::cmd_Create)));
    w.setEnabled(Control::cmd_Create, true);
    EXPECT_TRUE(IsWindowEnabled(control(Control::cmd_Create)));

    // The maker label opens the address and changes nothing in the window.
    SendMessageW(w.handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control(Control::lab_Quillmar)), STN_CLICKED),
                 reinterpret_cast<LPARAM>(control(Control::lab_Quillmar)));
    EXPECT_EQ(shell.opened, std::vector<std::string>{kMakerAddress});
    EXPECT_EQ(textOf(control(Control::txt_URL)), "");
}

// What a screen reader asks the system for: the control's accessible object and its name.
std::string accessibleNameOf(HWND control) {
    IAccessible* accessible = nullptr;
    // Not IID_IAccessible, which a static build reads through oleacc.dll's import thunk.
    const HRESULT got = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                   reinterpret_cast<void**>(&accessible));
    if (FAILED(got) || accessible == nullptr) {
        return "(no accessible object: " + std::to_string(static_cast<unsigned long>(got)) + ")";
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::string found = "(no name)";
    if (accessible->get_accName(self, &name) == S_OK && name != nullptr) {
        found = narrowed(std::wstring(name, SysStringLen(name)));
    }
    SysFreeString(name);
    accessible->Release();
    return found;
}

TEST_F(FrmMainTest, EntriesAreNamedByTheirCaptions) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    started();
    COMBOBOXINFO box{};
    box.cbSize = sizeof box;
    ASSERT_TRUE(GetComboBoxInfo(control(Control::cmb_MaxLen), &box));
    const std::pair<HWND, std::string_view> named[] = {
        {control(Control::cmb_MaxLen), texts::kTitleKeyLength},  {box.hwndItem, texts::kTitleKeyLength},
        {control(Control::meb_EndDate), texts::kTitleEndDate},   {control(Control::txt_URL), texts::kTitleAddress},
        {control(Control::txt_SavePath), texts::kTitleSavePath}, {control(Control::txt_SrvReq), texts::kFrameRequest},
    };
    for (const auto& [entry, caption] : named) {
        EXPECT_EQ(accessibleNameOf(entry), caption) << classOf(entry);
    }
    // The key length box keeps its length as its text.
    EXPECT_EQ(textOf(control(Control::cmb_MaxLen)), "2048");
    CoUninitialize();
}

// A screen reader meets the maker link as a link named by its caption, and its default action opens it.
TEST_F(FrmMainTest, MakerLinkIsALinkToAScreenReaderAndItsDefaultActionOpensIt) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    started();
    IAccessible* link = nullptr;
    ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(control(Control::lab_Quillmar), static_cast<DWORD>(OBJID_CLIENT),
                                                     __uuidof(IAccessible), reinterpret_cast<void**>(&link))));
    ASSERT_NE(link, nullptr);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role{};
    ASSERT_EQ(link->get_accRole(self, &role), S_OK);
    EXPECT_EQ(role.vt, VT_I4);
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_LINK);
    VARIANT state{};
    ASSERT_EQ(link->get_accState(self, &state), S_OK);
    EXPECT_TRUE(state.lVal & STATE_SYSTEM_LINKED);
    EXPECT_TRUE(state.lVal & STATE_SYSTEM_FOCUSABLE);
    EXPECT_EQ(accessibleNameOf(control(Control::lab_Quillmar)), textOf(control(Control::lab_Quillmar)));
    BSTR action = nullptr;
    ASSERT_EQ(link->get_accDefaultAction(self, &action), S_OK);
    EXPECT_GT(SysStringLen(action), 0u);
    SysFreeString(action);
    EXPECT_EQ(link->accDoDefaultAction(self), S_OK);
    window->processPendingEvents();
    EXPECT_EQ(shell.opened, std::vector<std::string>{kMakerAddress});
    link->Release();
    CoUninitialize();
}

TEST_F(FrmMainTest, MakerLinkOpensWithEnterOrSpaceOnceTabHasReachedIt) {
    started();
    window->setFocus(Control::cmd_Cancel);
    press(VK_TAB);
    ASSERT_EQ(focused(), control(Control::lab_Quillmar));
    SeenBox seen;
    auto answerer = answerNextBox(IDNO, seen);
    press(VK_RETURN);
    press(VK_SPACE);
    EXPECT_EQ(shell.opened, (std::vector<std::string>{kMakerAddress, kMakerAddress}));
    EXPECT_FALSE(seen.shown) << "Enter is the link's, not the window's";
    press('A');
    EXPECT_EQ(shell.opened.size(), 2u);
}

TEST_F(FrmMainTest, SavePickerOpensWithF4AndAltDownToo) {
    started();
    struct Key {
        const char* name;
        UINT message;
        WPARAM key;
        bool opens;
    };
    const Key keys[] = {
        {"F4", WM_KEYDOWN, VK_F4, true},
        {"Alt+Down", WM_SYSKEYDOWN, VK_DOWN, true},
        {"Down alone", WM_KEYDOWN, VK_DOWN, false},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        window->setFocus(Control::txt_SavePath);
        DialogAnswerer answerer(
            [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
        // Alt held: the context bit of a system key.
        MSG message{GetFocus(), key.message, key.key, key.message == WM_SYSKEYDOWN ? (1L << 29) : 0, 0, {}};
        if (!IsDialogMessageW(window->handle(), &message)) {
            DispatchMessageW(&message);
        }
        window->processPendingEvents();
        EXPECT_EQ(answerer.answered(), key.opens);
        EXPECT_FALSE(window->windowGone());
    }
}

TEST_F(FrmMainTest, SavePickerPutsTheFolderBeforeTheLastBackslashInTheBox) {
    started();
    char temporary[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temporary);
    std::string folder = temporary;
    folder.pop_back();  // without its trailing '\'
    for (bool confirm : {false, true}) {
        SetWindowTextW(control(Control::txt_SavePath), L"D:\\earlier");
        std::string proposed;
        std::string filter;
        DialogAnswerer answerer([&](HWND dialog) {
            // The file name box of the dialog, an edit field or a combo box with one.
            HWND name = GetDlgItem(dialog, cmb13);
            if (name == nullptr) {
                name = GetDlgItem(dialog, edt1);
            }
            proposed = textOf(name);
            filter = textOf(GetDlgItem(dialog, cmb1));
            if (confirm) {
                SetWindowTextW(name, widened(folder + "\\Save Path.dir").c_str());
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            } else {
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        });
        SendMessageW(control(Control::txt_SavePath), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
        EXPECT_TRUE(answerer.answered());
        EXPECT_EQ(proposed, texts::kSavePickerFileName);
        EXPECT_EQ(filter, "目錄(*.dir)");
        EXPECT_EQ(textOf(control(Control::txt_SavePath)), confirm ? folder : "D:\\earlier");
        EXPECT_EQ(GetFileAttributesA((folder + "\\Save Path.dir").c_str()), INVALID_FILE_ATTRIBUTES)
            << "the picker makes no file";
    }
}

TEST_F(FrmMainTest, AClickDuringAWaitRunsInsideItAndClosingEndsTheProgramOnceTheHandlerReturns) {
    HeldRunner heldRunner;
    RealTimeClock realTimeClock;
    platform::Services heldServices{files, realTimeClock, heldRunner, version, shell, random, hostNames, trust};
    window = std::make_unique<frmMain>(GetModuleHandleW(nullptr), heldServices, platform::HostConventions::windows(),
                                       kProgramFolder, kMakerAddress);
    frmMain& w = *window;
    w.Form_Load();
    ShowWindow(w.handle(), SW_SHOWNORMAL);
    SetWindowTextW(control(Control::txt_URL), L"www.example.com");
    SetWindowTextW(control(Control::txt_SavePath), L"C:\\certs");

    struct Observed {
        bool handlerReturned = false;
        bool frameEnabledDuringTheWait = false;
        bool hourglassDuringTheWait = false;
        bool closedWhileWaiting = false;
    } observed;
    static Observed* seen = nullptr;
    static HeldRunner* held = nullptr;
    static frmMain* shown = nullptr;
    seen = &observed;
    held = &heldRunner;
    shown = &w;
    // Once the first command waits: a click on the option runs its handler inside the wait, the
    // pointer is the hourglass, and then the window is closed as its close box does.
    const UINT_PTR watcher = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        if (held->commands.size() != 1 || seen->closedWhileWaiting) {
            return;
        }
        if (!seen->frameEnabledDuringTheWait) {
            SendMessageW(shown->control(Control::opt_Type1), BM_CLICK, 0, 0);
            seen->frameEnabledDuringTheWait = IsWindowEnabled(shown->control(Control::fae_Main)) != FALSE;
            SetCursor(nullptr);
            SendMessageW(shown->handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(shown->handle()),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            seen->hourglassDuringTheWait = GetCursor() == LoadCursorW(nullptr, IDC_WAIT);
            return;
        }
        seen->closedWhileWaiting = !seen->handlerReturned;
        PostMessageW(shown->handle(), WM_CLOSE, 0, 0);
    });
    // Should the run not notice the closed window, let it go on, so that the test fails instead of hanging.
    const UINT_PTR rescue = SetTimer(nullptr, 0, 20'000, [](HWND, UINT, UINT_PTR, DWORD) {
        held->released = true;
        PostQuitMessage(99);
    });
    PostMessageW(control(Control::cmd_Create), BM_CLICK, 0, 0);
    // The click runs the handler from inside the main loop, as the user's click would.
    struct AfterClick {
        static LRESULT CALLBACK proc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
            const LRESULT result = DefSubclassProc(button, message, wParam, lParam);
            if (message == BM_CLICK) {
                seen->handlerReturned = true;
            }
            return result;
        }
    };
    SetWindowSubclass(control(Control::cmd_Create), AfterClick::proc, 1, 0);

    const int code = runMessageLoop(w.handle());
    KillTimer(nullptr, watcher);
    KillTimer(nullptr, rescue);
    RemoveWindowSubclass(control(Control::cmd_Create), AfterClick::proc, 1);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(observed.frameEnabledDuringTheWait);
    EXPECT_TRUE(observed.hourglassDuringTheWait);
    EXPECT_TRUE(observed.closedWhileWaiting);
    EXPECT_TRUE(observed.handlerReturned);
    EXPECT_TRUE(w.windowGone());
    EXPECT_EQ(heldRunner.commands.size(), 1u) << "the run stopped at the closed window";
}

}  // namespace
}  // namespace pellomir::app::win32

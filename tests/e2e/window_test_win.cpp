// The window of the real Taktwerk.exe under Wine (null display driver):
// start and single instance, placement and its file, minimum size, and
// clicks posted at the positions the product's own layout computes.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "adl_sim/adl_sim.h"
#include "base/own_windows.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "base/wide_win.h"
#include "e2e/card_sandbox_win.h"
#include "e2e/taktwerk_run_win.h"
#include "gui/hit_kinds.h"
#include "gui/overview_sections.h"
#include "gui/page_frame.h"
#include "gui/value_editor.h"
#include "profil/adrenalin_profile.h"
#include "malen/gdiplus_painter_win.h"
#include "support/sim_driver.h"
#include "verlauf/history_block_win.h"
#include "werkzeuge/werkzeug_sim.h"

namespace tw::testing {
namespace {

HWND find_window() {
    return FindWindowW(kMainWindowClass, nullptr);
}

int window_count() {
    int count = 0;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) == kMainWindowClass) ++*reinterpret_cast<int*>(data);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

RECT work_area() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}
// 1200 × 820 at 96 dpi, made to fit the work area (Wine's screen is 1024 × 768).
LONG default_width() {
    return std::min<LONG>(1200, work_area().right - work_area().left);
}
LONG default_height() {
    return std::min<LONG>(820, work_area().bottom - work_area().top);
}

RECT window_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(find_window()) << "ein Fenster eines anderen Tests läuft noch";
        ASSERT_TRUE(prepare_card_sandbox(sandbox_));
    }
    void TearDown() override { close(); }

    std::string scenario() const { return card_scenario(sandbox_); }
    EnvironmentChanges environment() const { return card_environment(sandbox_); }
    std::string file(const std::string& name) const { return read_file(sandbox_.data_file(name)).value_or(""); }

    // Started and painted once: BeginPaint leaves no update region.
    HWND open(const std::vector<std::string>& args = {}, EnvironmentChanges extra = {}) {
        EnvironmentChanges changes = environment();
        changes.insert(extra.begin(), extra.end());
        program_ = sandbox_.start(args, changes);
        HWND window = nullptr;
        EXPECT_TRUE(wait_until([&] { return (window = find_window()) != nullptr; }, 20000));
        EXPECT_TRUE(wait_until([&] { return window != nullptr && !GetUpdateRect(window, nullptr, FALSE); }, 10000))
            << "WM_PAINT lief nicht";
        return window;
    }

    void close() {
        if (!program_) return;
        if (HWND window = find_window()) PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(program_->wait(15000), 0ul);
        program_.reset();
    }

    // `use` gets a measuring GDI+ painter on the screen, as the window measures
    // its layout, and the frame's button row for this window with `cards`.
    static void measure_frame(HWND window, std::size_t cards,
                              const std::function<void(GdiplusPainter&, const std::vector<RowButton>&)>& use) {
        RECT client{};
        GetClientRect(window, &client);
        WindowState state = make_window_state({}, cards);
        state.cards.resize(cards);
        HDC dc = GetDC(nullptr);
        GdiplusSession gdiplus;
        {
            Gdiplus::Graphics graphics(dc);
            FontCache fonts;
            GdiplusPainter measure(graphics, fonts, nullptr, 1, true);
            use(measure, button_row(measure, state, static_cast<float>(client.right)));
        }
        ReleaseDC(nullptr, dc);
    }

    // Where the frame puts a button in this window, by the product's layout.
    static POINT button_centre(HWND window, std::uint8_t kind, std::size_t cards) {
        POINT centre{-1, -1};
        measure_frame(window, cards, [&](GdiplusPainter&, const std::vector<RowButton>& buttons) {
            for (const RowButton& b : buttons) {
                if (b.target.kind == kind) {
                    centre = {static_cast<LONG>(b.rect.x + b.rect.width / 2),
                              static_cast<LONG>(b.rect.y + b.rect.height / 2)};
                }
            }
        });
        return centre;
    }

    static void click(HWND window, POINT p) {
        const LPARAM at = MAKELPARAM(p.x, p.y);
        PostMessageW(window, WM_MOUSEMOVE, 0, at);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(window, WM_LBUTTONUP, 0, at);
    }

    static bool send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, 5000, &result) != 0;
    }
    // A click handled before this returns, for clicks that open no box: a box
    // would hold the call until its timeout, and false says so.
    static bool click_now(HWND window, POINT p) {
        const LPARAM at = MAKELPARAM(p.x, p.y);
        return send(window, WM_MOUSEMOVE, 0, at) && send(window, WM_LBUTTONDOWN, MK_LBUTTON, at) &&
               send(window, WM_LBUTTONUP, 0, at);
    }
    static bool painted(HWND window) {
        return wait_until([&] { return !GetUpdateRect(window, nullptr, FALSE); }, 5000);
    }
    // Once a box has closed and the window's thread is back in its own
    // message loop, where it takes the sent message.
    static bool settled(HWND window) {
        return wait_until([&] { return IsWindowEnabled(window) != 0; }, 5000) && send(window, WM_NULL, 0, 0);
    }

    // Answers the message box with this title by posting the button.
    static bool answer(const wchar_t* title, WPARAM button) {
        HWND box = nullptr;
        if (!wait_until([&] { return (box = FindWindowW(L"#32770", title)) != nullptr; }, 10000)) return false;
        return PostMessageW(box, WM_COMMAND, button, 0) != 0;
    }

    TaktwerkSandbox sandbox_;
    std::unique_ptr<RunningProgram> program_;
};

TEST_F(Window, OneWindowPerLogonAndASecondStartRaisesIt) {
    HWND window = open();
    ASSERT_TRUE(window);
    wchar_t title[32] = {};
    GetWindowTextW(window, title, 32);
    EXPECT_EQ(std::wstring(title), L"Taktwerk");
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(wait_until([&] { return IsIconic(window) != 0; }, 5000));
    const TaktwerkRun second = sandbox_.run({}, environment());
    EXPECT_EQ(second.exit_code, 0u);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(window_count(), 1);
}

TEST_F(Window, PositionPlacementFileAndFallback) {
    HWND window = open({"--pos", "150", "120"});
    ASSERT_TRUE(window);
    RECT r = window_rect(window);
    const LONG width = r.right - r.left;
    const LONG height = r.bottom - r.top;
    EXPECT_EQ(width, default_width());
    EXPECT_EQ(height, default_height());
    // The default is larger than Wine's screen: the whole window, title bar
    // and frame, moves inside the work area.
    const RECT work = work_area();
    EXPECT_EQ(r.left, std::clamp<LONG>(150, work.left, std::max(work.left, work.right - width)));
    EXPECT_EQ(r.top, std::clamp<LONG>(120, work.top, std::max(work.top, work.bottom - height)));
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);

    // The minimum size holds.
    SetWindowPos(window, nullptr, 150, 120, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(wait_until([&] { return window_rect(window).right - window_rect(window).left < width; }, 5000));
    r = window_rect(window);
    EXPECT_EQ(r.right - r.left, 380);
    EXPECT_EQ(r.bottom - r.top, 420);
    SetWindowPos(window, nullptr, 150, 120, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(wait_until([&] { return window_rect(window).right - window_rect(window).left == 700; }, 5000));
    // Closed while minimised: the last normal rectangle is kept.
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(wait_until([&] { return IsIconic(window) != 0; }, 5000));
    close();

    const std::string saved = file("oberflaeche.txt");
    EXPECT_NE(saved.find("FENSTER_1024x768@0,0=150,120,700,500\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("LETZTER_MONITOR=1024x768@0,0\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("DETAIL_0=0\r\n"), std::string::npos) << saved;

    window = open();
    ASSERT_TRUE(window);
    r = window_rect(window);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right - r.left, 700);
    EXPECT_EQ(r.bottom - r.top, 500);
    close();

    // A monitor that is gone, with the rectangle off every screen: default.
    ASSERT_TRUE(write_file_atomic(sandbox_.data_file("oberflaeche.txt"),
                                  "FENSTER_1920x1080@-1920,0=-1800,100,700,500\r\n"
                                  "LETZTER_MONITOR=1920x1080@-1920,0\r\n"));
    window = open();
    ASSERT_TRUE(window);
    r = window_rect(window);
    EXPECT_EQ(r.right - r.left, default_width());
    EXPECT_EQ(r.bottom - r.top, default_height());
    EXPECT_GE(r.left, 0);
    close();

    // A damaged file: default placement as well.
    ASSERT_TRUE(write_file_atomic(sandbox_.data_file("oberflaeche.txt"), "\xFF\xFE\x00garbage=\r\n="));
    window = open();
    ASSERT_TRUE(window);
    EXPECT_EQ(window_rect(window).right - window_rect(window).left, default_width());
}

TEST_F(Window, AllDetailsWritesTheSectionKeys) {
    HWND window = open();
    ASSERT_TRUE(window);
    const POINT all = button_centre(window, hit_kind::kAllDetails, 1);
    ASSERT_GE(all.x, 0);
    click(window, all);
    EXPECT_TRUE(wait_until([&] { return file("oberflaeche.txt").find("DETAIL_2=1") != std::string::npos; }, 5000));
    EXPECT_NE(file("oberflaeche.txt").find("DETAIL_0=1\r\nDETAIL_1=1\r\nDETAIL_2=1\r\n"), std::string::npos);
}

TEST_F(Window, ApplyAfterConfirmationLoadsTheCardAndLogs) {
    HWND window = open();
    ASSERT_TRUE(window);
    // A press on one button and a release on another does nothing.
    const POINT apply = button_centre(window, hit_kind::kApply, 1);
    const POINT compare = button_centre(window, hit_kind::kCompare, 1);
    ASSERT_TRUE(send(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(compare.x, compare.y)));
    EXPECT_TRUE(send(window, WM_LBUTTONUP, 0, MAKELPARAM(apply.x, apply.y)));
    EXPECT_FALSE(FindWindowW(L"#32770", L"Taktwerk – Anwenden"));

    click(window, apply);
    ASSERT_TRUE(answer(L"Taktwerk – Anwenden", IDYES));
    EXPECT_TRUE(
        wait_until([&] { return file("log.txt").find("(SUBSYS 0E3A1DA2): OK – ") != std::string::npos; }, 15000))
        << file("log.txt");
}

// The window's log panel, as Ctrl+C puts it on the clipboard.
std::string copied_log(HWND window) {
    PostMessageW(window, WM_CHAR, 0x03, 0);
    std::string text;
    wait_until(
        [&] {
            if (!OpenClipboard(nullptr)) return false;
            if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
                    text = to_utf8(wide);
                    GlobalUnlock(data);
                }
            }
            CloseClipboard();
            return !text.empty();
        },
        5000);
    return text;
}

std::vector<std::string> lines_after_the_first(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view line : split_lines(text)) lines.emplace_back(line);
    if (!lines.empty()) lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Each card's report, as the console prints it, stands whole in the log
// panel: on a heap that fills freed blocks, a line read from a freed report
// would show the fill instead.
TEST_F(Window, CompareShowsEachCardsReportInTheLog) {
    const TaktwerkRun console = sandbox_.run({"--vergleich"}, environment());
    ASSERT_EQ(console.exit_code, 0u) << console.output;
    HWND window = open();
    ASSERT_TRUE(window);
    click(window, button_centre(window, hit_kind::kCompare, 1));
    std::string log;
    ASSERT_TRUE(wait_until([&] { return (log = copied_log(window)).starts_with("Vergleich "); }, 10000)) << log;
    EXPECT_TRUE(split_lines(log).front().ends_with(" (ändert nichts)")) << log;
    const std::vector<std::string> shown = lines_after_the_first(log);
    EXPECT_EQ(shown, lines_after_the_first(console.output));
    EXPECT_NE(std::ranges::find(shown, "    Profil: genau.xml"), shown.end()) << log;
}

TEST_F(Window, ApplyDeclinedChangesNothing) {
    HWND window = open();
    ASSERT_TRUE(window);
    click(window, button_centre(window, hit_kind::kApply, 1));
    ASSERT_TRUE(answer(L"Taktwerk – Anwenden", IDNO));
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(file("log.txt").find("SUBSYS 0E3A1DA2"), std::string::npos);
}

TEST_F(Window, AClickWhileAMessageBoxIsOpenStartsNothing) {
    HWND window = open();
    ASSERT_TRUE(window);
    click(window, button_centre(window, hit_kind::kApply, 1));
    HWND box = nullptr;
    ASSERT_TRUE(wait_until([&] { return (box = FindWindowW(L"#32770", L"Taktwerk – Anwenden")) != nullptr; }, 10000));
    // The box is owned by the window, which is disabled meanwhile.
    EXPECT_EQ(GetWindow(box, GW_OWNER), window);
    EXPECT_FALSE(IsWindowEnabled(window));
    // A click that still reaches the window (handled inside the box's loop)
    // must not open a second action on top.
    EXPECT_TRUE(click_now(window, button_centre(window, hit_kind::kHelp, 1)));
    EXPECT_FALSE(FindWindowW(L"#32770", L"Taktwerk – Anleitung"));
    ASSERT_TRUE(PostMessageW(box, WM_COMMAND, IDNO, 0));
    ASSERT_TRUE(settled(window));
    EXPECT_FALSE(FindWindowW(L"#32770", L"Taktwerk – Anleitung"));

    // Afterwards clicks work again.
    click(window, button_centre(window, hit_kind::kHelp, 1));
    EXPECT_TRUE(answer(L"Taktwerk – Anleitung", IDOK));
}

TEST_F(Window, WithTheEditVariableASecondWindowOpens) {
    HWND first = open();
    ASSERT_TRUE(first);
    EnvironmentChanges changes = environment();
    changes["TAKTWERK_BEARBEITEN"] = "1";
    auto second = sandbox_.start({}, changes);
    EXPECT_TRUE(wait_until([] { return window_count() == 2; }, 20000));
    EnumWindows(
        [](HWND window, LPARAM) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) == kMainWindowClass) PostMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
    EXPECT_EQ(second->wait(15000), 0ul);
}

TEST_F(Window, AFailedStartLoadOpensTheWindowAndEndsWithOne) {
    // The assigned export is missing: the start-up load fails.
    ASSERT_TRUE(remove_file(join_path(sandbox_.data_file("Profile"), "genau.xml")));
    HWND window = open({"--start"});
    ASSERT_TRUE(window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program_->wait(15000), 1ul);
    program_.reset();
}

// A card's profile list, opened in the card's expanded details, at the
// positions the product's layout gives with the window's fonts.
class WindowProfileList : public Window {
protected:
    void SetUp() override {
        Window::SetUp();
        for (const char* name : {"leise.xml", "polaris.xml"}) {
            ASSERT_TRUE(copy_file(e2e_data_file(name), join_path(sandbox_.data_file("Profile"), name)));
        }
        ASSERT_TRUE(write_file_atomic(sandbox_.data_file("oberflaeche.txt"), "DETAIL_0=1\r\n"));
    }

    // The profile field of card 1, and entry i of its list (0 "(kein Profil)",
    // then the files in name order: genau, leise, polaris).
    static POINT field(HWND window) {
        POINT at{-1, -1};
        measure_frame(window, 1, [&](GdiplusPainter& measure, const std::vector<RowButton>& buttons) {
            const float body = buttons.back().rect.y + 48;
            at = {24 + 16 + 20, static_cast<LONG>(body + profile_field_offset(measure) + 18)};
        });
        return at;
    }
    static POINT entry(POINT field_at, int i) { return {field_at.x, field_at.y - 18 + 40 + 4 + 32 * i + 16}; }

    // Opens the list, and clicks the entry once it is painted.
    void choose(HWND window, int i) {
        const POINT f = field(window);
        ASSERT_TRUE(click_now(window, f));
        ASSERT_TRUE(painted(window));
        click(window, entry(f, i));
    }
};

TEST_F(WindowProfileList, ChoosingAnEntryWritesTheAssignment) {
    HWND window = open();
    ASSERT_TRUE(window);
    ASSERT_NE(file("zuordnung.ini").find("=genau.xml"), std::string::npos);
    choose(window, 0);
    EXPECT_TRUE(wait_until([&] { return file("zuordnung.ini").find("genau.xml") == std::string::npos; }, 5000))
        << file("zuordnung.ini");
    choose(window, 2);
    EXPECT_TRUE(wait_until([&] { return file("zuordnung.ini").find("=leise.xml") != std::string::npos; }, 5000))
        << file("zuordnung.ini");
}

TEST_F(WindowProfileList, AProfileOfAnotherCardIsRefusedWithItsBox) {
    HWND window = open();
    ASSERT_TRUE(window);
    const std::string before = file("zuordnung.ini");
    choose(window, 3);
    HWND box = nullptr;
    ASSERT_TRUE(wait_until([&] { return (box = FindWindowW(L"#32770", L"Taktwerk")) != nullptr; }, 10000));
    std::wstring text;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t buffer[512] = {};
            GetWindowTextW(child, buffer, 512);
            *reinterpret_cast<std::wstring*>(data) += buffer;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    EXPECT_NE(text.find(L"„polaris.xml“ ist für eine andere Karte (DevID 67DF statt 744C)."), std::wstring::npos)
        << to_utf8(text);
    EXPECT_NE(text.find(L"Nicht zugeordnet."), std::wstring::npos);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(file("zuordnung.ini"), before);
}

TEST_F(WindowProfileList, KeepsCopyingTheTraysHourWhileItsChartsShow) {
    auto tray = sandbox_.start({"--tray"}, environment());
    ASSERT_TRUE(wait_until(
        [] {
            HistoryCopy probe;
            return copy_new_history_from_block(probe) && !probe.unavailable && probe.written >= 2;
        },
        20000));
    HWND window = open();
    ASSERT_TRUE(window);
    // Timer 4 copies every second while the expanded card shows its charts.
    Sleep(4000);
    EXPECT_TRUE(IsWindow(window));
    close();
    PostMessageW(FindWindowW(tray_message::kWindowClass, nullptr), tray_message::kQuit, 0, 0);
    EXPECT_EQ(tray->wait(10000), 0ul);
}

// The value editor opened by "TAKTWERK_BEARBEITEN" on a UTF-16 export, driven
// by the keyboard, and its "Übernehmen" answered with yes.
class WindowEditor : public Window {
protected:
    void SetUp() override {
        Window::SetUp();
        const std::string fixture =
            join_path(join_path(join_path(TAKTWERK_TEST_DATA, "profil"), "fixtures"), "profile_utf16.xml");
        ASSERT_TRUE(copy_file(fixture, export_path()));
        original_ = read_file(export_path()).value();
        ASSERT_TRUE(write_file_atomic(sandbox_.data_file("zuordnung.ini"),
                                      "SUBSYS_0E3A1DA2|6&2D6C6E6&0&00000019=eigen.xml\r\n"));
        // The card's details open from the start: no animation moves the panel.
        ASSERT_TRUE(write_file_atomic(sandbox_.data_file("oberflaeche.txt"), "DETAIL_0=1\r\n"));
    }
    std::string export_path() const { return join_path(sandbox_.data_file("Profile"), "eigen.xml"); }

    // With the page scrolled to its end, everything below the editor panel
    // has a fixed height: the collapsed tiles of the rows after the card's,
    // then the collapsed log. So "Übernehmen" sits at a known distance from
    // the bottom, whatever the card's details hold.
    static POINT apply_button(HWND window) {
        RECT client{};
        GetClientRect(window, &client);
        const float w = static_cast<float>(client.right);
        const float h = static_cast<float>(client.bottom);
        const std::size_t columns = overview_columns(w, h);
        const std::size_t sections = 3 + 2;  // the scenario's three AMD cards, processor, disks
        const std::size_t rows_after = (sections + columns - 1) / columns - 1;  // card 1 is in the first row
        const EditorLayout editor = value_editor_layout(w - 48);
        const float tail = editor.height + 12 + static_cast<float>(rows_after) * (kTileBaseHeight + kTileGap) + 44 + 24;
        return {40 + 70, static_cast<LONG>(h - tail + editor.buttons_y + 18)};
    }
    // "Bearbeiten" in card 1's open details, by the product's layout.
    static POINT edit_button(HWND window) {
        POINT at{-1, -1};
        measure_frame(window, 1, [&](GdiplusPainter& measure, const std::vector<RowButton>& buttons) {
            RECT client{};
            GetClientRect(window, &client);
            const float w = static_cast<float>(client.right);
            const float v = overview_column_width(w, overview_columns(w, static_cast<float>(client.bottom)));
            const float half = (v - 32 - 8) / 2;
            const float body = buttons.back().rect.y + 48;
            at = {static_cast<LONG>(24 + 16 + half + 8 + half / 2),
                  static_cast<LONG>(body + profile_field_offset(measure) + 44 + 18)};
        });
        return at;
    }
    // Handled before this returns.
    static void key(HWND window, WPARAM code) {
        EXPECT_TRUE(send(window, WM_KEYDOWN, code, 0));
        EXPECT_TRUE(send(window, WM_KEYUP, code, 0));
    }

    std::string original_;
};

// Only the digits of the values may differ.
std::string without_values(const std::string& utf16) {
    std::string text = utf16le_to_utf8(std::string_view(utf16).substr(2));
    std::string out;
    bool in_value = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!in_value && text.compare(i, 7, "Value=\"") == 0) {
            out += "Value=\"";
            i += 6;
            in_value = true;
        } else if (in_value) {
            if (text[i] == '"') {
                out += '"';
                in_value = false;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST_F(WindowEditor, ApplyLoadsTheCardAndWritesTheExportWithABackup) {
    HWND window = open({}, {{"TAKTWERK_BEARBEITEN", "1"}});
    ASSERT_TRUE(window);
    key(window, VK_TAB);  // row 1: "GPU-Takt max"
    key(window, VK_UP);   // +10 MHz
    ASSERT_TRUE(painted(window));
    // The end of the page as the last paint measured it, with the editor open.
    key(window, VK_END);
    ASSERT_TRUE(painted(window));
    click(window, apply_button(window));
    ASSERT_TRUE(answer(L"Taktwerk – Übernehmen", IDYES));

    std::string backup;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const std::string& name : files_in_folder(sandbox_.data_file("Profile"))) {
                if (name.starts_with("eigen.vor-")) backup = name;
            }
            return !backup.empty() && file("log.txt").find("Bearbeiten ") != std::string::npos;
        },
        10000));
    EXPECT_EQ(read_file(join_path(sandbox_.data_file("Profile"), backup)).value(), original_);
    const std::string saved = read_file(export_path()).value();
    ASSERT_TRUE(saved.starts_with("\xFF\xFE"));
    EXPECT_EQ(without_values(saved), without_values(original_));
    const auto profile = parse_profile(saved);
    ASSERT_TRUE(profile) << profile.error();
    const auto max_clock = find_value(*profile, 26, 4);
    ASSERT_TRUE(max_clock);
    EXPECT_EQ(max_clock->value, 2510);
    EXPECT_NE(file("log.txt").find(": OK – eigen.xml gespeichert, Sicherung " + backup), std::string::npos)
        << file("log.txt");
}

// The panel opens far below the card's details; the page glides until the
// whole panel stands above the window's bottom edge, so its "Übernehmen" is
// where a user then sees it.
TEST_F(WindowEditor, BearbeitenBringsThePanelIntoView) {
    HWND window = open();
    ASSERT_TRUE(window);
    ASSERT_TRUE(click_now(window, edit_button(window)));
    // The glide settles within a second.
    Sleep(1500);
    ASSERT_TRUE(painted(window));
    key(window, VK_TAB);  // a change, so that "Übernehmen" is enabled
    key(window, VK_UP);
    ASSERT_TRUE(painted(window));

    RECT client{};
    GetClientRect(window, &client);
    const EditorLayout editor = value_editor_layout(static_cast<float>(client.right) - 48);
    ASSERT_LT(editor.height + 24, static_cast<float>(client.bottom)) << "passt ganz ins Fenster";
    // Bottom 12 above the window's edge, after the panel's own 12 below it.
    const float panel_top = static_cast<float>(client.bottom) - 12 - (editor.height + 12);
    EXPECT_GE(panel_top, 0);
    click(window, {40 + 70, static_cast<LONG>(panel_top + editor.buttons_y + 18)});
    EXPECT_TRUE(answer(L"Taktwerk – Übernehmen", IDNO)) << "der Knopf stand nicht dort: das Feld ist nicht im Blick";
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(read_file(export_path()).value(), original_);
}

// Runs in the ctest entry e2e_tests_schtasks, where Wine starts the recording
// schtasks stand-in instead of its own.
class WindowAutostart : public Window {
protected:
    void SetUp() override {
        if (environment_variable("WINEDLLOVERRIDES").value_or("").find("schtasks.exe=n") == std::string::npos) {
            GTEST_SKIP() << "läuft im ctest-Eintrag e2e_tests_schtasks (WINEDLLOVERRIDES schtasks.exe=n)";
        }
        Window::SetUp();
        ASSERT_TRUE(werkzeug_sim::write_state(schtasks_file(), {{"tasks", nlohmann::json::array()}}));
    }
    std::string schtasks_file() const { return tools_.file(werkzeug_sim::kSchtasksFile); }

    TestFolder tools_;
};

TEST_F(WindowAutostart, TheSwitchCallsTheTaskTool) {
    // Known to be off, so the click switches it on.
    ASSERT_TRUE(write_file_atomic(sandbox_.data_file("autostart.txt"), "aus"));
    HWND window = open({}, {{werkzeug_sim::kFolderVariable, tools_.path()}});
    ASSERT_TRUE(window);
    RECT client{};
    GetClientRect(window, &client);
    float label_w = 0;
    {
        HDC dc = GetDC(nullptr);
        GdiplusSession gdiplus;
        {
            Gdiplus::Graphics graphics(dc);
            FontCache fonts;
            GdiplusPainter measure(graphics, fonts, nullptr, 1, true);
            label_w = measure.measure_width(kAutostartLabel, 13, FontKind::Regular);
        }
        ReleaseDC(nullptr, dc);
    }
    // On the label, inside the switch's target (w − 68 − 12 − L, 20, L + 12 + 44, 24).
    const float w = static_cast<float>(client.right);
    click(window, {static_cast<LONG>(w - 68 - 12 - label_w + 4), 32});
    EXPECT_TRUE(wait_until(
        [&] {
            const auto state = werkzeug_sim::read_state(schtasks_file());
            return state && (*state)["tasks"] == nlohmann::json({"Taktwerk"});
        },
        20000));
    EXPECT_TRUE(wait_until([&] { return file("autostart.txt") == "an"; }, 5000));
}

}  // namespace
}  // namespace tw::testing

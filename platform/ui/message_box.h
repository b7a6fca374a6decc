#pragma once
// Message boxes with the Win32 call shape. MessageBoxA hands a request (text, caption, icon,
// buttons, default button) to the installed presenter and returns the button pressed:
//   - the default presenter writes the box to stderr and answers with its default button
//     (command-line processes have nobody to ask);
//   - InstallQtMessageBoxPresenter() (qv_ui_qt) shows a QMessageBox in GUI processes;
//   - RecordingMessageBoxPresenter lets tests see every box and choose the answers.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win_types.h"

namespace quorvex::win {

// Buttons.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
// Modality and placement.
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;
// Masks.
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_MODEMASK = 0x00003000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Shows a message box and returns the button pressed; 0 when type names no known button set.
// A null caption reads "Error", a null text "". The owner is a QWidget* in GUI processes
// (ignored unless it is a live widget) and may be null.
int MessageBoxA(void* owner, const char* text, const char* caption, UINT type);

}  // namespace quorvex::win

namespace quorvex::ui {

enum class MessageIcon { kNone, kError, kQuestion, kWarning, kInformation };

struct MessageBoxRequest {
    void* owner = nullptr;
    std::string text;
    std::string caption;
    win::UINT type = 0;              // as passed
    MessageIcon icon = MessageIcon::kNone;
    std::vector<int> buttons;        // answer ids in the order shown, e.g. {IDYES, IDNO}
    int default_button = win::IDOK;  // one of buttons
    bool topmost = false;            // MB_TOPMOST or MB_SYSTEMMODAL
};

// Decodes a Win32 box type; false when its button set is unknown.
bool DescribeMessageBox(win::UINT type, MessageBoxRequest* request);

// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No", "Try Again", "Continue".
const char* ButtonLabel(int id);
// "error", "question", "warning", "information", or "" for none.
const char* IconName(MessageIcon icon);

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    // Shows the box and returns one of request.buttons. May be called from any thread.
    virtual int Present(const MessageBoxRequest& request) = 0;
};

// Installs a presenter for the whole process and returns the one it replaces; null restores
// the stderr presenter.
std::shared_ptr<MessageBoxPresenter> InstallMessageBoxPresenter(
    std::shared_ptr<MessageBoxPresenter> presenter);

// Installs a presenter for the life of the object (tests).
class ScopedMessageBoxPresenter {
public:
    explicit ScopedMessageBoxPresenter(std::shared_ptr<MessageBoxPresenter> presenter)
        : previous_(InstallMessageBoxPresenter(std::move(presenter))) {}
    ~ScopedMessageBoxPresenter() { InstallMessageBoxPresenter(previous_); }
    ScopedMessageBoxPresenter(const ScopedMessageBoxPresenter&) = delete;
    ScopedMessageBoxPresenter& operator=(const ScopedMessageBoxPresenter&) = delete;

private:
    std::shared_ptr<MessageBoxPresenter> previous_;
};

}  // namespace quorvex::ui

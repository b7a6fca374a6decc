/*
 * Turns Win32-style MessageBoxA calls into a MessageBoxRequest and hands it to one process-wide
 * presenter kept in a mutex-guarded slot. DescribeMessageBox decodes the type bits into buttons,
 * icon, default button and topmost flag. MessageBoxA adds text and caption, copies the current
 * presenter out under the lock and calls Present without holding it. InstallMessageBoxPresenter
 * swaps the slot's presenter and returns the old one, so a caller can put it back.
 */
#include "platform/ui/message_box.h"

#include <algorithm>
#include <mutex>

#include "platform/debug/debug_output.h"
#include "platform/ui/stderr_presenter.h"

namespace quorvex::ui {
namespace {

struct PresenterSlot {
    std::mutex mutex;
    // Starts with the stderr presenter, so boxes shown before any install still get an answer.
    std::shared_ptr<MessageBoxPresenter> presenter = std::make_shared<StderrMessageBoxPresenter>();
};

// Never destroyed: boxes may be shown from other files' static destructors.
PresenterSlot& Slot() {
    // A function-local static is initialised once, thread-safely, on first use, so boxes shown
    // during static initialisation find the slot too.
    static auto* slot = new PresenterSlot;
    return *slot;
}

std::shared_ptr<MessageBoxPresenter> CurrentPresenter() {
    PresenterSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // Returns a copy of the pointer, so the presenter stays alive during Present even if another
    // thread installs a replacement meanwhile.
    return slot.presenter;
}

}  // namespace

bool DescribeMessageBox(win::UINT type, MessageBoxRequest* request) {
    using namespace win;
    switch (type & MB_TYPEMASK) {
        case MB_OK: request->buttons = {IDOK}; break;
        case MB_OKCANCEL: request->buttons = {IDOK, IDCANCEL}; break;
        case MB_ABORTRETRYIGNORE: request->buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
        case MB_YESNOCANCEL: request->buttons = {IDYES, IDNO, IDCANCEL}; break;
        case MB_YESNO: request->buttons = {IDYES, IDNO}; break;
        case MB_RETRYCANCEL: request->buttons = {IDRETRY, IDCANCEL}; break;
        case MB_CANCELTRYCONTINUE: request->buttons = {IDCANCEL, IDTRYAGAIN, IDCONTINUE}; break;
        // Returning here keeps the default-button lookup below from indexing an empty vector.
        default: request->buttons.clear(); return false;
    }
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND: request->icon = MessageIcon::kError; break;
        case MB_ICONQUESTION: request->icon = MessageIcon::kQuestion; break;
        case MB_ICONEXCLAMATION: request->icon = MessageIcon::kWarning; break;
        case MB_ICONASTERISK: request->icon = MessageIcon::kInformation; break;
        default: request->icon = MessageIcon::kNone; break;
    }
    // A default beyond the last button falls back to the first, as Windows does.
    size_t index = (type & MB_DEFMASK) >> 8;
    // MB_DEFMASK yields an index from 0 to 15: MB_YESNOCANCEL | MB_DEFBUTTON2 picks buttons[1],
    // IDNO, while MB_YESNO | MB_DEFBUTTON3 gives index 2, past both buttons, so IDYES.
    request->default_button = request->buttons[index < request->buttons.size() ? index : 0];
    // System-modal boxes are also asked to stay on top; task-modal ones are not.
    request->topmost = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) != 0;
    request->type = type;
    return true;
}

const char* ButtonLabel(int id) {
    switch (id) {
        case win::IDOK: return "OK";
        case win::IDCANCEL: return "Cancel";
        case win::IDABORT: return "Abort";
        case win::IDRETRY: return "Retry";
        case win::IDIGNORE: return "Ignore";
        case win::IDYES: return "Yes";
        case win::IDNO: return "No";
        case win::IDTRYAGAIN: return "Try Again";
        case win::IDCONTINUE: return "Continue";
        default: return "?";
    }
}

const char* IconName(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::kError: return "error";
        case MessageIcon::kQuestion: return "question";
        case MessageIcon::kWarning: return "warning";
        case MessageIcon::kInformation: return "information";
        case MessageIcon::kNone: break;
    }
    return "";
}

std::shared_ptr<MessageBoxPresenter> InstallMessageBoxPresenter(
    std::shared_ptr<MessageBoxPresenter> presenter) {
    // Substituting the stderr presenter keeps the slot from ever holding null, which MessageBoxA
    // dereferences through CurrentPresenter.
    if (!presenter) presenter = std::make_shared<StderrMessageBoxPresenter>();
    PresenterSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    std::swap(slot.presenter, presenter);
    return presenter;
}

}  // namespace quorvex::ui

namespace quorvex::win {

int MessageBoxA(void* owner, const char* text, const char* caption, UINT type) {
    ui::MessageBoxRequest request;
    if (!ui::DescribeMessageBox(type, &request)) {
        debug::Printf("MessageBoxA: unknown button set in type 0x%x\n", type);
        return 0;
    }
    request.owner = owner;
    request.text = text != nullptr ? text : "";
    request.caption = caption != nullptr ? caption : "Error";

    // Presenting runs outside the lock: a box may stay up for long, and others may need one.
    int answer = ui::CurrentPresenter()->Present(request);
    // A presenter answering IDCANCEL to a plain MB_YESNO box, for instance, gets IDYES instead, so
    // callers only see ids of the box's own buttons.
    if (std::find(request.buttons.begin(), request.buttons.end(), answer) == request.buttons.end()) {
        debug::Printf("MessageBoxA: answer %d is not a button of box \"%s\"; taking the default\n",
                      answer, request.caption.c_str());
        answer = request.default_button;
    }
    return answer;
}

}  // namespace quorvex::win

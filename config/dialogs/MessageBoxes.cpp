// Message boxes.
#include "MessageBoxes.h"

#include <QMessageBox>

#include "DisplayDirection.h"
#include "Resources.h"
#include "resources/Resource.h"

namespace peekora::conf {
namespace {

// A function-local static, so the presenter exists on first use whatever the order of
// initialization; it stays empty until SetBoxPresenter installs one.
BoxPresenter& Presenter() {
    static BoxPresenter presenter;
    return presenter;
}

bool ShowMessageBox(const BoxRequest& request) {
    QMessageBox box(request.owner);
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    // Plain text, so resource strings with < or & are not read as markup.
    box.setTextFormat(Qt::PlainText);
    switch (request.kind) {
        // Success and information boxes share the information icon and differ only in their
        // caption.
        case BoxKind::Success:
        case BoxKind::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case BoxKind::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case BoxKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    if (request.kind == BoxKind::Question) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // No is preselected, so pressing Enter answers a question with No.
        box.setDefaultButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    if (request.rightToLeft) box.setLayoutDirection(Qt::RightToLeft);
    const int answer = box.exec();
    // Only OK and Yes count as true; No and any other result give false.
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

// Question boxes fall into the default branch and use the information caption.
int CaptionNumber(BoxKind kind) {
    switch (kind) {
        case BoxKind::Success:
            return resource::text::kSuccessCaption;
        case BoxKind::Error:
            return resource::text::kErrorCaption;
        default:
            return resource::text::kInformationCaption;
    }
}

}  // namespace

void SetBoxPresenter(BoxPresenter presenter) {
    // Assigning an empty function restores the QMessageBox default, because ShowBox tests the
    // presenter before calling it.
    Presenter() = std::move(presenter);
}

bool ShowBox(BoxKind kind, QWidget* owner, const QString& text) {
    // The direction flag and the caption are read at each call, so a change of language takes
    // effect with the next box.
    const BoxRequest request{kind, Resources::String(CaptionNumber(kind)), text, RightToLeft(), owner};
    return Presenter() ? Presenter()(request) : ShowMessageBox(request);
}

void SuccessBox(QWidget* owner, int textNumber, std::initializer_list<FormatArgument> arguments) {
    ShowBox(BoxKind::Success, owner, FormatText(Resources::String(textNumber), arguments));
}

void InformationBox(QWidget* owner, int textNumber, std::initializer_list<FormatArgument> arguments) {
    ShowBox(BoxKind::Information, owner, FormatText(Resources::String(textNumber), arguments));
}

bool QuestionBox(QWidget* owner, int textNumber, std::initializer_list<FormatArgument> arguments) {
    return ShowBox(BoxKind::Question, owner, FormatText(Resources::String(textNumber), arguments));
}

void ErrorBox(QWidget* owner, int textNumber, std::initializer_list<FormatArgument> arguments) {
    ShowBox(BoxKind::Error, owner, FormatText(Resources::String(textNumber), arguments));
}

void ErrorBoxA(QWidget* owner, const char* text) {
    // The text is decoded from the local 8-bit encoding and is not formatted, so any % signs
    // appear as written.
    ShowBox(BoxKind::Error, owner, QString::fromLocal8Bit(text));
}

}  // namespace peekora::conf

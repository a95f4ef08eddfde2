// The shared message boxes: success, information, question (Yes/No, No preselected) and error,
// captioned from the string table, with texts from a string number or ready-made, formatted with
// typed arguments. With right-to-left text the boxes read right to left and align right.
// A test (or a program without a screen) may replace the presenter that shows them.
#pragma once

#include <QString>
#include <functional>
#include <initializer_list>

#include "FormatText.h"

class QWidget;

namespace peekora::conf {

enum class BoxKind { Success, Information, Question, Error };

struct BoxRequest {
    BoxKind kind;
    QString caption;
    QString text;
    bool rightToLeft;
    QWidget* owner;
};

// Shows a box and returns true for OK or Yes.
using BoxPresenter = std::function<bool(const BoxRequest&)>;
// Replaces the presenter; an empty one restores the default (a modal QMessageBox).
void SetBoxPresenter(BoxPresenter presenter);

bool ShowBox(BoxKind kind, QWidget* owner, const QString& text);

void SuccessBox(QWidget* owner, int textNumber, std::initializer_list<FormatArgument> arguments = {});
void InformationBox(QWidget* owner, int textNumber, std::initializer_list<FormatArgument> arguments = {});
bool QuestionBox(QWidget* owner, int textNumber, std::initializer_list<FormatArgument> arguments = {});
void ErrorBox(QWidget* owner, int textNumber, std::initializer_list<FormatArgument> arguments = {});
// The error box for an 8-bit text, such as a caught exception's message.
void ErrorBoxA(QWidget* owner, const char* text);

}  // namespace peekora::conf

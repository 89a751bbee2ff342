/*
 * Answers a program's message and input boxes from one queue that a test fills with Reply and
 * ReplyInput, in the order the boxes will be asked. Show and Input first record the box in asked_,
 * so even a box that fails the test appears in asked() and texts(). Each then takes the front
 * reply only if it is of its own kind. A missing or wrong-kind reply fails the test and throws.
 */
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace ui {

namespace {

[[noreturn]] void Unexpected(const std::string& text)
{
    // The failure is added before the throw, so the test still fails if the program catches the
    // exception and carries on.
    ADD_FAILURE() << text;
    throw UnexpectedDialog(text);
}

}  // namespace

ScriptedDialogs& ScriptedDialogs::Reply(Answer a)
{
    replies_.emplace_back(a);
    return *this;
}

ScriptedDialogs& ScriptedDialogs::ReplyInput(std::optional<QString> text)
{
    replies_.emplace_back(std::move(text));
    return *this;
}

std::vector<QString> ScriptedDialogs::texts() const
{
    std::vector<QString> out;
    for (const auto& a : asked_) out.push_back(a.text);
    return out;
}

Answer ScriptedDialogs::Show(const Box& box)
{
    asked_.push_back({false, box.icon, box.buttons, box.caption.isEmpty() ? DefaultCaption(box.icon) : box.caption,
                      box.text, {}});
    // OK-only boxes consume nothing, so a reply scripted before one of them is kept for the next
    // box that asks.
    if (box.buttons == Buttons::Ok) return Answer::Ok;
    if (replies_.empty() || !std::holds_alternative<Answer>(replies_.front()))
        Unexpected("No scripted answer for the box \"" + box.text.toStdString() + "\"");
    Answer a = std::get<Answer>(replies_.front());
    replies_.pop_front();
    // YesNo takes Yes or No, and YesNoCancel takes anything but Ok. Every other button set takes
    // only Ok or Cancel.
    bool fits = box.buttons == Buttons::YesNo         ? (a == Answer::Yes || a == Answer::No)
                : box.buttons == Buttons::YesNoCancel ? (a != Answer::Ok)
                                                      : (a == Answer::Ok || a == Answer::Cancel);
    if (!fits) Unexpected("The scripted answer has no button on the box \"" + box.text.toStdString() + "\"");
    return a;
}

std::optional<QString> ScriptedDialogs::Input(const QString& caption, const QString& prompt, const QString& defaultText)
{
    asked_.push_back({true, Icon::Question, Buttons::OkCancel, caption, prompt, defaultText});
    if (replies_.empty() || !std::holds_alternative<std::optional<QString>>(replies_.front()))
        Unexpected("No scripted input for the box \"" + prompt.toStdString() + "\"");
    auto r = std::get<std::optional<QString>>(replies_.front());
    replies_.pop_front();
    return r;
}

}  // namespace ui

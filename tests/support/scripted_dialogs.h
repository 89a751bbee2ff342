// The scripted responder tests install in place of the real boxes: it records
// every box and answers from a queue.
#pragma once

#include <QString>

#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/dialogs.h"

namespace ui {

// A box was asked that the test did not script (or scripted as another kind).
// Not a std::exception on purpose: the program's own handlers, which show a
// failure's text to the user, must not take it for a failure of the program.
// The test is failed with the text before it is thrown.
class UnexpectedDialog {
public:
    explicit UnexpectedDialog(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept { return text_.c_str(); }

private:
    std::string text_;
};

// A box with only an OK button needs no answer; any other box with none left
// throws UnexpectedDialog.
class ScriptedDialogs : public Dialogs {
public:
    struct Asked {
        bool input = false;
        Icon icon = Icon::Information;
        Buttons buttons = Buttons::Ok;
        QString caption;
        QString text;         // the box text, or the input box's prompt
        QString defaultText;  // input boxes only
    };

    ScriptedDialogs& Reply(Answer a);
    ScriptedDialogs& ReplyInput(std::optional<QString> text);

    Answer Show(const Box& box) override;
    std::optional<QString> Input(const QString& caption, const QString& prompt, const QString& defaultText) override;

    const std::vector<Asked>& asked() const { return asked_; }
    std::vector<QString> texts() const;
    size_t pending() const { return replies_.size(); }

private:
    using ReplyItem = std::variant<Answer, std::optional<QString>>;
    std::deque<ReplyItem> replies_;
    std::vector<Asked> asked_;
};

}  // namespace ui

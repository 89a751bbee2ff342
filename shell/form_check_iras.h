// "IRAS Checker Dialog": a stretch of one line of a text file (a written
// submission file, as a rule) and the length of that line, to check a field
// against the record layout. It changes nothing.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "platform/run/reporter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace shell {

// What "Check" finds: the characters of line `lineNo` (counted from 1) from
// position `start` to `end` inclusive, positions counted from 1 so that the
// last character of a 1200-character line is position 1200; positions outside
// the line give nothing. The length is that of the line asked for, or of the
// file's last line when it has fewer lines (0 for an empty file). A line ends
// with LF or CR LF, neither counted. Throws std::runtime_error when the file
// cannot be read (a regular file only).
struct FileLineStretch {
    std::string text;
    int64_t recordLength = 0;
};
FileLineStretch ReadFileLineStretch(const std::string& path, int64_t lineNo, int64_t start, int64_t end);

// "Check" as a run: the file is read a piece at a time with the progress,
// which the user may stop (Esc, Cancel); a file of gigabytes costs the window
// nothing but the wait. Reading ends once the line asked for has ended.
struct FileLineCheckOptions {
    std::string path;
    int64_t lineNo = 1, start = 0, end = 0;
};
struct FileLineCheckOutcome {
    run::Result result = run::Result::Failed;
    FileLineStretch found;      // when Completed
    int64_t bytesRead = 0;
    std::string message;        // why it failed or stopped
};
inline constexpr const char* kFileCheckProgress = "Reading the file ...";
// One step of the progress per this many bytes read.
inline constexpr int64_t kFileCheckPiece = int64_t(1) << 20;
FileLineCheckOutcome RunFileLineCheck(const FileLineCheckOptions& options, run::Reporter& reporter);

// A whole number as the dialog's boxes take it; throws std::runtime_error
// "'<text>' is not a valid integer value" otherwise.
int64_t ReadWholeNumber(const std::string& text);

}  // namespace shell

class TFormCheckIRAS : public QDialog {
    Q_OBJECT
public:
    explicit TFormCheckIRAS(QWidget* parent = nullptr);

    QLineEdit* Edit1;           // "Filename : "
    QPushButton* SpeedButton1;  // "...", "Change Path"
    QLineEdit* Edit2;           // "Line:"
    QLineEdit* Edit3;           // "Start Position :"
    QLineEdit* Edit4;           // "End Position"
    QLineEdit* Edit5;           // "Result : "
    QLabel* Label5;             // the record length
    QPushButton* Button1;       // "Check"
    QPushButton* BitBtn1;       // "Close"

    // What the last "Check" did.
    shell::FileLineCheckOutcome LastCheck;

    void SpeedButton1Click();
    void Button1Click();
};

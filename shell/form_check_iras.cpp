/*
 * Pulls one stretch of characters out of one line of a text file and reports that line's length,
 * for a dialog that checks submission files. ReadWholeNumber turns the dialog's Line, Start and
 * End fields into numbers. RunFileLineCheck reads the file in kFileCheckPiece chunks and steps the
 * reporter after each one, so the user can stop a long check. ReadFileLineStretch runs the same
 * check silently and throws on any failure. Button1Click ties these together, shows the stretch in
 * Edit5 and the length in Label5, and keeps the outcome in LastCheck.
 */
#include "shell/form_check_iras.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/ui/dialogs.h"
#include "platform/ui/run_reporter.h"

namespace shell {

// Spaces around the number are skipped and one sign is allowed, then the value must fit in 32
// bits; " -42 " gives -42, while "", "+" or "12a" throw.
int64_t ReadWholeNumber(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    size_t i = b;
    if (i < e && (text[i] == '-' || text[i] == '+')) ++i;
    // Allowing at most ten digits keeps std::stoll from overflowing: "99999999999" is refused
    // here, and "9999999999" is parsed and then refused by the range check.
    bool ok = i < e && e - i <= 10;
    for (size_t k = i; ok && k < e; ++k) ok = text[k] >= '0' && text[k] <= '9';
    if (ok) {
        const long long v = std::stoll(text.substr(b, e - b));
        if (v >= INT32_MIN && v <= INT32_MAX) return v;
    }
    throw std::runtime_error("'" + text + "' is not a valid integer value");
}

FileLineCheckOutcome RunFileLineCheck(const FileLineCheckOptions& options, run::Reporter& reporter)
{
    FileLineCheckOutcome out;
    const std::string& path = options.path;
    // Marks the outcome Failed with the message and returns it, so each error path reads as a
    // single return.
    const auto fail = [&](const std::string& message) {
        out.result = run::Result::Failed;
        out.message = message;
        return out;
    };
    // Opened without waiting: a named pipe would hold the window until someone wrote to it.
    struct Fd {
        // Owns the descriptor so that every return below closes it.
        int fd;
        ~Fd()
        {
            if (fd >= 0) ::close(fd);
        }
    } f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0) return fail("Cannot open file \"" + path + "\". " + std::strerror(errno));
    struct stat st {};
    // Directories, pipes and devices open fine under O_NONBLOCK, so only a regular file is let
    // through to the read loop.
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("Cannot open file \"" + path + "\": not a file");

    // Ceiling division with a floor of one gives an empty file a progress range too; with a
    // 1,000-byte piece, a 2,500-byte file gives 3 steps.
    const int64_t pieces = std::max<int64_t>(1, (int64_t(st.st_size) + kFileCheckPiece - 1) / kFileCheckPiece);
    run::ProgressScope progress(reporter, int(std::min<int64_t>(pieces, INT32_MAX)), kFileCheckProgress);

    // Only the stretch asked for is kept, however long the lines. A file's
    // last line may end with a line break or not; what follows the last
    // break is a line only when it holds something.
    const int64_t lineNo = options.lineNo, start = options.start, end = options.end;
    FileLineStretch& found = out.found;
    // Lines count from 1 and positions within a line from 1. length counts the current line's
    // characters, lastLength holds the length of the line just ended, and open says the current
    // line has at least one byte.
    int64_t line = 1, length = 0, lastLength = 0;
    bool pendingCr = false, open = false, done = false;
    std::vector<char> buf(static_cast<size_t>(kFileCheckPiece));
    while (!done) {
        const ssize_t n = ::read(f.fd, buf.data(), buf.size());
        // A read interrupted by a signal is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("Cannot read file \"" + path + "\". " + std::strerror(errno));
        if (n == 0) break;
        out.bytesRead += n;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[size_t(i)];
            open = true;
            if (c == '\n') {
                // At the newline of the asked line the search ends with length holding that line's
                // full length; nothing after it is read.
                if (line == lineNo) {
                    done = true;
                    break;
                }
                ++line;
                lastLength = length;
                length = 0;
                open = false;
                pendingCr = false;
                continue;
            }
            if (pendingCr) {  // a CR inside a line is a character of it
                ++length;
                if (line == lineNo && length >= start && length <= end) found.text += '\r';
                pendingCr = false;
            }
            // A CR is held back. Right before a newline it is dropped, so "ab\r\n" has length 2. A
            // CR at the very end of the file is dropped too.
            if (c == '\r') {
                pendingCr = true;
                continue;
            }
            ++length;
            // Start and end are inclusive: for the line "hello" with start 2 and end 4, the text
            // is "ell".
            if (line == lineNo && length >= start && length <= end) found.text += c;
        }
        // A refused step means the user stopped. The partial text is discarded and the bytes read
        // are reported in whole megabytes.
        if (!done && !reporter.StepProgress()) {
            out.result = run::Result::Stopped;
            out.found = {};
            out.message = "The check of \"" + path + "\" was stopped after " + std::to_string(out.bytesRead >> 20) +
                          " MB; nothing was found.";
            return out;
        }
    }
    found.recordLength = open ? length : lastLength;
    out.result = run::Result::Completed;
    return out;
}

FileLineStretch ReadFileLineStretch(const std::string& path, int64_t lineNo, int64_t start, int64_t end)
{
    // No progress is shown and nothing can stop the check; a failure becomes an exception carrying
    // the outcome's message.
    run::QuietReporter quiet;
    FileLineCheckOutcome out = RunFileLineCheck({path, lineNo, start, end}, quiet);
    if (out.result != run::Result::Completed) throw std::runtime_error(out.message);
    return out.found;
}

}  // namespace shell

TFormCheckIRAS::TFormCheckIRAS(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormCheckIRAS");
    setWindowTitle("IRAS Checker Dialog");
    auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(name);
        return e;
    };
    Edit1 = edit("Edit1", {});
    Edit1->setMinimumWidth(360);
    SpeedButton1 = new QPushButton("...", this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setToolTip("Change Path");
    SpeedButton1->setAutoDefault(false);
    SpeedButton1->setFixedWidth(32);
    Edit2 = edit("Edit2", {});
    Edit3 = edit("Edit3", "0");
    Edit4 = edit("Edit4", "0");
    Edit5 = edit("Edit5", {});
    Edit5->setReadOnly(true);
    Label5 = new QLabel("Record length               ", this);
    Label5->setObjectName("Label5");
    Button1 = new QPushButton("Check", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    BitBtn1 = new QPushButton("Close", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAutoDefault(false);

    auto* file = new QHBoxLayout;
    file->addWidget(Edit1, 1);
    file->addWidget(SpeedButton1);
    auto* form = new QFormLayout;
    form->addRow("Filename : ", file);
    form->addRow("Line:", Edit2);
    form->addRow("Start Position :", Edit3);
    form->addRow("End Position", Edit4);
    form->addRow("Result : ", Edit5);
    form->addRow(Label5);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Close only rejects the dialog and does not touch LastCheck.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormCheckIRAS::SpeedButton1Click()
{
    // A cancelled choice returns an empty name, which leaves the current path in place.
    const QString name = QFileDialog::getOpenFileName(this, windowTitle(), Edit1->text(), "TXT (*.TXT *.txt)");
    if (!name.isEmpty()) Edit1->setText(name);
}

void TFormCheckIRAS::Button1Click()
{
    Edit5->clear();
    try {
        // All three fields are parsed before the file is opened, so a bad entry goes straight to
        // the error box and leaves Edit5 cleared.
        const int64_t start = shell::ReadWholeNumber(Edit3->text().toStdString());
        const int64_t end = shell::ReadWholeNumber(Edit4->text().toStdString());
        const int64_t line = shell::ReadWholeNumber(Edit2->text().toStdString());
        ui::QtReporter reporter(this);
        LastCheck = shell::RunFileLineCheck({Edit1->text().toStdString(), line, start, end}, reporter);
        // A stopped check is not an error: no message appears and the label goes back to its plain
        // caption.
        if (LastCheck.result == run::Result::Stopped) {
            Label5->setText("Record length");
            return;
        }
        if (LastCheck.result != run::Result::Completed) throw std::runtime_error(LastCheck.message);
        const shell::FileLineStretch& found = LastCheck.found;
        // Submission files are single-byte text.
        Edit5->setText(QString::fromLatin1(found.text.data(), static_cast<qsizetype>(found.text.size())));
        Edit5->setCursorPosition(0);
        Label5->setText(QString("Record Length : %1").arg(found.recordLength));
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
}

// The trace form of the Income Tax Format run: a memo the Appendix 8B writer
// adds lines to. Created once when a run first needs it, never shown, kept
// until the program ends; each run empties it.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

class TFormtest : public QDialog {
    Q_OBJECT
public:
    explicit TFormtest(QWidget* parent = nullptr);
    ~TFormtest() override;

    QPlainTextEdit* Memo1;

    // Adds one line and lets the window repaint.
    void TraceLine(const QString& text);
};

// The trace form, created (owned by the application) when there is none.
TFormtest& EnsureFormtest();

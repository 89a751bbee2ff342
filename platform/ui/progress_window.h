// The window of a long run: a message, a bar and, where the run offers it, a
// Cancel button. Esc or Cancel asks the run to stop; the run asks the stop
// question at its next step (ui::Progress).
//
// It belongs to the window that started the run and is modal to the whole
// program while shown: a modal window shown later always gets input, so the
// user can stop the run even while other dialogs run their own loops, and no
// other command can start while the one user-interface thread is busy.
#pragma once

#include <QDialog>

#include "platform/ui/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {

class ProgressWindow : public QDialog, public ProgressView {
    Q_OBJECT
public:
    // owner: the window that starts the run (nullptr: a window of its own).
    explicit ProgressWindow(QWidget* owner = nullptr, bool withCancel = false);
    ~ProgressWindow() override;

    Progress& progress() { return progress_; }

    QLabel* MessageLabel;
    QProgressBar* Bar;
    QPushButton* CancelButton;  // nullptr without one

    // ProgressView
    void ShowView(const QString& caption) override;
    void HideView() override;
    void ShowMessage(const QString& text) override;
    void ShowRange(int minimum, int maximum) override;
    void ShowPosition(int position) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A form built on this window may keep its own caption for the shown window.
    virtual QString CaptionFor(const QString& caption) const { return caption; }

private:
    Progress progress_;
};

}  // namespace ui

// The error listing of a writer run on screen: the title, the date and one
// line per logged message of the user. The printed listing comes with the
// report engine; until then this window is what the user reads and prints from.
#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

#include "platform/core/date.h"

class QLabel;
class QListWidget;

class TFormErrorListing : public QDialog {
    Q_OBJECT
public:
    TFormErrorListing(const std::vector<std::string>& messages, core::Date printDate, QWidget* parent = nullptr);

    QLabel* LabelTitle;  // "IRASLINE ERROR LISTING"
    QLabel* LabelDate;   // "Date : " + the print date
    QListWidget* ListMessages;

    // Shown modally and maximised, as the listing's preview opens.
    static void ShowListing(const std::vector<std::string>& messages, core::Date printDate);
};

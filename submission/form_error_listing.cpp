#include "submission/form_error_listing.h"

#include <QDate>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/modal.h"
#include "submission/error_log.h"

TFormErrorListing::TFormErrorListing(const std::vector<std::string>& messages, core::Date printDate, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("ErrorListing");
    setWindowTitle(submission::kErrorListingCaption);

    QFont font("Arial", 10);
    LabelTitle = new QLabel(submission::kErrorListingTitle, this);
    LabelTitle->setObjectName("LabelTitle");
    QFont underlined = font;
    underlined.setUnderline(true);
    LabelTitle->setFont(underlined);
    const core::Date day = printDate.isNull()
                               ? core::Date::FromYmd(QDate::currentDate().year(), QDate::currentDate().month(),
                                                     QDate::currentDate().day())
                               : printDate;
    LabelDate = new QLabel("Date : " + QString::fromStdString(day.toDisplay()), this);
    LabelDate->setObjectName("LabelDate");
    LabelDate->setFont(font);

    ListMessages = new QListWidget(this);
    ListMessages->setObjectName("ListMessages");
    ListMessages->setFont(font);
    for (const std::string& m : messages) ListMessages->addItem(QString::fromStdString(m));

    auto* close = new QPushButton("&Close", this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(LabelTitle);
    head->addStretch();
    head->addWidget(LabelDate);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(ListMessages);
    layout->addLayout(foot);
    resize(1000, 600);
}

void TFormErrorListing::ShowListing(const std::vector<std::string>& messages, core::Date printDate)
{
    TFormErrorListing listing(messages, printDate);
    listing.setWindowState(listing.windowState() | Qt::WindowMaximized);
    ui::ShowModal(listing);
}

// The Exchange and Notes transports on their own: how a recipient list is
// read, what a mail without a subject or a recipient gets, and the session
// let go once. What a run sends through them is in tests/mailout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mail/message_store.h"
#include "tests/support/recording_mail.h"

TEST(ExchangeTransport, RecipientsAreSplitSortedAndCountedOnceWhateverTheirCase)
{
    EXPECT_EQ(mail::ExchangeTransport::SplitRecipientList({" b@x.com; A@x.com;;a@X.com ;"}),
              std::vector<std::string>({"A@x.com", "b@x.com"}));
    // A mail without a subject or a recipient is not created at all.
    testing_mail::RecordingMessageStore store;
    mail::ExchangeTransport transport(store);
    transport.Open();
    mail::Message m;
    m.to = {"a@x.com"};
    EXPECT_EQ(transport.Send(m).error, "Subject is missing!");
    m.subject = "s";
    m.to = {" ; "};
    EXPECT_EQ(transport.Send(m).error, "Recipient To is missing!");
    transport.Close();
    transport.Close();
    EXPECT_EQ(store.calls, std::vector<std::string>({"MAPILogonEx(0x62)", "OpenMsgStore(default)", "Logoff"}));
}

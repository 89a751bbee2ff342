/*
 * Implements the outcome lookup and MailSession, which ties a Transport's Open and Close to its
 * own lifetime and refuses to send once it is closed.
 */
#include "platform/mail/mail_transport.h"

#include <algorithm>

namespace mail {

bool SendOutcome::DeliveredTo(const std::string& address) const
{
    // True only when the server accepted the mail and the address appears exactly as given in
    // delivered.
    return accepted && std::find(delivered.begin(), delivered.end(), address) != delivered.end();
}

MailSession::MailSession(Transport& transport) : transport_(&transport)
{
    try {
        // When Open throws, the constructor fails and no destructor runs, so Close is called here
        // before the exception is rethrown.
        transport_->Open();
    } catch (...) {
        // A half-made connection is taken down before the failure goes on.
        transport_->Close();
        throw;
    }
}

MailSession::~MailSession() { Close(); }

SendOutcome MailSession::Send(const Message& message)
{
    if (!transport_) throw MailError("The mail session is closed.");
    return transport_->Send(message);
}

SendOutcome MailSession::SendWhile(const Message& message, const std::function<void()>& meanwhile)
{
    if (!transport_) throw MailError("The mail session is closed.");
    return transport_->SendWhile(message, meanwhile);
}

void MailSession::Close() noexcept
{
    if (transport_) transport_->Close();
    // Clearing transport_ makes later sends throw, and turns the destructor's Close into a no-op.
    transport_ = nullptr;
}

}  // namespace mail

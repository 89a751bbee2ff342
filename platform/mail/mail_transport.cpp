#include "platform/mail/mail_transport.h"

#include <algorithm>

namespace mail {

bool SendOutcome::DeliveredTo(const std::string& address) const
{
    return accepted && std::find(delivered.begin(), delivered.end(), address) != delivered.end();
}

MailSession::MailSession(Transport& transport) : transport_(&transport)
{
    try {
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

void MailSession::Close() noexcept
{
    if (transport_) transport_->Close();
    transport_ = nullptr;
}

void RecordingTransport::Open()
{
    calls.push_back("open");
    if (!failOpen.empty()) throw MailError(failOpen);
    open_ = true;
}

SendOutcome RecordingTransport::Send(const Message& message)
{
    calls.push_back("send");
    if (!open_) throw MailError("The mail session is not open.");
    BuildMime(message);  // the same checks as on the wire
    sent.push_back(message);
    SendOutcome out;
    for (const std::string& r : message.to) {
        if (std::find(refuse.begin(), refuse.end(), r) != refuse.end())
            out.refused.push_back({r, 550, "Recipient address rejected"});
        else
            out.delivered.push_back(r);
    }
    out.accepted = !out.delivered.empty();
    if (!out.accepted) out.error = "Every recipient was refused.";
    return out;
}

void RecordingTransport::Close() noexcept
{
    calls.push_back("close");
    open_ = false;
}

}  // namespace mail

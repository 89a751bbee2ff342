#include "platform/report/raw_print.h"

#include <cups/cups.h>

namespace report {

RawPrintJob::~RawPrintJob()
{
    Cancel();
}

void RawPrintJob::TakeError()
{
    errorCode_ = static_cast<int>(cupsLastError());
    errorText_ = QString::fromUtf8(cupsLastErrorString());
    if (errorCode_ == 0) errorCode_ = static_cast<int>(IPP_STATUS_ERROR_INTERNAL);
}

bool RawPrintJob::Open(const QString& printerName, const QString& documentName)
{
    Cancel();
    failed_ = false;
    errorCode_ = 0;
    errorText_.clear();
    const QString name = printerName.trimmed();
    const bool byDefault = name.isEmpty() || name.compare("Default", Qt::CaseInsensitive) == 0;
    const QByteArray wanted = name.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, byDefault ? nullptr : wanted.constData(), nullptr);
    if (!dest) {
        TakeError();
        if (errorText_.isEmpty()) errorText_ = byDefault ? "No default printer." : "No printer " + name + ".";
        return false;
    }
    destination_ = dest->name;
    cupsFreeDests(1, dest);
    const QByteArray title = documentName.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, destination_.constData(), title.constData(), 0, nullptr);
    if (job == 0) {
        TakeError();
        return false;
    }
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, destination_.constData(), job, title.constData(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        TakeError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, destination_.constData(), job, 0);
        return false;
    }
    jobId_ = job;
    return true;
}

void RawPrintJob::Write(QByteArrayView bytes)
{
    if (!jobId_ || failed_ || bytes.isEmpty()) return;
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), static_cast<size_t>(bytes.size())) !=
        HTTP_STATUS_CONTINUE) {
        failed_ = true;
        TakeError();
    }
}

bool RawPrintJob::Finish()
{
    if (!jobId_) {
        if (!errorCode_) {
            errorCode_ = static_cast<int>(IPP_STATUS_ERROR_INTERNAL);
            errorText_ = "The print job was not opened.";
        }
        return false;
    }
    if (failed_) {
        // Part of the document never reached the queue: take the job back
        // before its end is sent, so nothing of it prints.
        Cancel();
        return false;
    }
    const ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, destination_.constData());
    const bool ok = !failed_ && status >= IPP_STATUS_OK && status <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (!ok && !failed_) TakeError();
    // A job the queue did not take whole prints nothing of it.
    if (!ok) cupsCancelJob2(CUPS_HTTP_DEFAULT, destination_.constData(), jobId_, 0);
    jobId_ = 0;
    return ok;
}

void RawPrintJob::Cancel()
{
    if (!jobId_) return;
    // The scheduler starts a job as soon as its document is complete, so a
    // job cancelled after its end was sent can reach the printer in part.
    // Cancel it first, on a connection of its own (the default one is busy
    // sending the document), and only then close the document: a job whose
    // document is still arriving is never handed to the printer.
    http_t* other = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (other) {
        cupsCancelJob2(other, destination_.constData(), jobId_, 0);
        httpClose(other);
    }
    cupsFinishDocument(CUPS_HTTP_DEFAULT, destination_.constData());
    if (!other) cupsCancelJob2(CUPS_HTTP_DEFAULT, destination_.constData(), jobId_, 0);
    jobId_ = 0;
}

}  // namespace report

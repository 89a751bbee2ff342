// Raw printing for the text-mode reports: bytes for a character printer
// (its control codes, lines, form feeds) go to the queue as they are,
// without rendering. The program sends them as a raw CUPS job; tests and
// runs that show what they sent keep them in a buffer.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace report {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(QByteArrayView bytes) = 0;
};

class BufferSink : public ByteSink {
public:
    void Write(QByteArrayView bytes) override { data_.append(bytes); }
    const QByteArray& Data() const { return data_; }

private:
    QByteArray data_;
};

// One raw job on a CUPS queue: opened, written to, finished. A job that is
// destroyed unfinished is cancelled, so a run that fails prints nothing
// half-way on a queue that would hold it.
class RawPrintJob : public ByteSink {
public:
    RawPrintJob() = default;
    ~RawPrintJob() override;
    RawPrintJob(const RawPrintJob&) = delete;
    RawPrintJob& operator=(const RawPrintJob&) = delete;

    // Opens a job named documentName on the printer ("" or "Default": the
    // system's default destination). False when the printer cannot be found
    // or refuses the job; ErrorCode and ErrorText then say why.
    bool Open(const QString& printerName, const QString& documentName);
    bool IsOpen() const { return jobId_ != 0; }
    // Sends the bytes; a write that fails is remembered and the job's
    // further writes are dropped.
    void Write(QByteArrayView bytes) override;
    // Ends the document and hands the job to the queue. False, with the
    // reason, when the job was not open or anything sent was refused.
    bool Finish();
    // Cancels an open job.
    void Cancel();

    int ErrorCode() const { return errorCode_; }  // the spooler's status code; 0 when none
    QString ErrorText() const { return errorText_; }

private:
    void TakeError();

    QByteArray destination_;
    int jobId_ = 0;
    bool failed_ = false;
    int errorCode_ = 0;
    QString errorText_;
};

}  // namespace report

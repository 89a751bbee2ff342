// Raw printing: the byte sink the text-mode reports write to, and the CUPS
// job behind it when the printer cannot be had.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/report/raw_print.h"

namespace {

// A text-mode page as a character printer takes it: reset and line spacing,
// lines ended LF CR, a form feed at the end.
void WritePage(report::ByteSink& out, const QByteArray& line)
{
    out.Write(QByteArray("\x1b\x40\x0a", 3));
    out.Write(QByteArray("\x1b\x32\x1b\x3a", 4));
    out.Write(line + "\n\r");
    out.Write(QByteArray("   \x0c", 4));
}

}  // namespace

TEST(RawPrint, TheBufferKeepsEveryByteInOrder)
{
    report::BufferSink sink;
    WritePage(sink, "   TAN AH KOW");
    sink.Write(QByteArray("\0\x1b", 2));  // a NUL of a control code is a byte like any other
    WritePage(sink, "");
    const QByteArray page = QByteArray("\x1b\x40\x0a\x1b\x32\x1b\x3a", 7);
    EXPECT_EQ(sink.Data(), page + "   TAN AH KOW\n\r   \x0c" + QByteArray("\0\x1b", 2) + page + "\n\r   \x0c");
}

TEST(RawPrint, APrinterThatCannotBeOpenedSaysWhyAndTakesNothing)
{
    // No queue of this name exists here or on a build machine with CUPS.
    const QString name = QString("yearend-no-such-printer-%1").arg(QCoreApplication::applicationPid());
    report::RawPrintJob job;
    EXPECT_FALSE(job.Open(name, "IR8A.txt"));
    EXPECT_FALSE(job.IsOpen());
    EXPECT_NE(job.ErrorCode(), 0);
    EXPECT_FALSE(job.ErrorText().isEmpty());
    WritePage(job, "dropped");  // writes to a job that is not open go nowhere
    EXPECT_FALSE(job.Finish());
    EXPECT_NE(job.ErrorCode(), 0);
}

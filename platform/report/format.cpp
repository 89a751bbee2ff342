/*
 * Formats numbers and dates by picture strings. A number, whether Currency or double, becomes a
 * Decimal (a digit string and a scale). The picture is split at ";" into sections for positive,
 * negative and zero values, and the chosen section is parsed into tokens. The value is rounded to
 * the section's fraction places and rendered into those tokens. A date or date-time is copied into
 * a Moment and the picture is walked one run of letters at a time. An empty number picture gives
 * the value's plain text.
 */
#include "platform/report/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace report {

namespace {

// A number as its decimal digits: |value| = digits x 10^-scale.
struct Decimal {
    bool negative = false;
    std::string digits;  // at least scale + 1 characters once rounded
    int scale = 0;
};

// The raw value is read as ten-thousandths (scale 4), so raw -12345 gives negative, digits
// "12345", scale 4, that is -1.2345.
Decimal FromCurrency(core::Currency c)
{
    const int64_t raw = c.raw();
    Decimal d;
    d.negative = raw < 0;
    // The magnitude as unsigned: the most negative raw value has no positive twin.
    const uint64_t mag = d.negative ? uint64_t(0) - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    d.digits = std::to_string(mag);
    d.scale = 4;
    return d;
}

// A NaN or infinite value is formatted as zero, and a negative zero loses its sign.
Decimal FromDouble(double v)
{
    Decimal d;
    if (!std::isfinite(v)) v = 0;
    d.negative = std::signbit(v) && v != 0;
    // Fifteen significant digits: the value as it was typed or computed,
    // without the binary tail ("1.005" stays 1.005, not 1.00499999...).
    char buf[40];
    // For 1.005 this prints "1.00500000000000e+00", giving mantissa "100500000000000" (15 digits)
    // and exponent 0, hence scale 14.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    // "d.dddddddddddddde+XX"
    std::string mantissa;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') mantissa += *p;
    // For 1e20 the exponent is 20, so the scale would be -6: six zeros are appended and the scale
    // becomes 0. For 0.001 the scale is 17, and Round pads the digits it is short.
    const int exponent = *p ? std::atoi(p + 1) : 0;
    // value = mantissa x 10^(exponent - 14)
    int scale = 14 - exponent;
    if (scale < 0) {
        mantissa.append(static_cast<size_t>(-scale), '0');
        scale = 0;
    }
    d.digits = mantissa;
    d.scale = scale;
    return d;
}

// Rounded to the decimals, halves away from zero; digits then hold at
// least one whole digit.
void Round(Decimal& d, int decimals)
{
    // Leading zeros never change the value, so padding lets every later index stay in range.
    auto padLeft = [&d](size_t length) {
        if (d.digits.size() < length) d.digits = std::string(length - d.digits.size(), '0') + d.digits;
    };
    if (d.scale < decimals) {
        d.digits.append(static_cast<size_t>(decimals - d.scale), '0');
        d.scale = decimals;
    } else if (d.scale > decimals) {
        const size_t drop = static_cast<size_t>(d.scale - decimals);
        // Dropping digits needs at least one kept digit and a rounding digit. "4" at scale 3
        // rounded to 2 decimals becomes "04", keeping "0".
        padLeft(drop + 1);
        const size_t keep = d.digits.size() - drop;
        // Only the first dropped digit decides, so 9.996 ("9996", scale 3) to 2 decimals keeps
        // "999" and rounds up on the '6'.
        const bool up = d.digits[keep] >= '5';
        d.digits = d.digits.substr(0, keep);
        d.scale = decimals;
        // The carry turns trailing 9s into 0s. When every digit was 9 a leading 1 is added: "999"
        // becomes "1000", that is 10.00.
        if (up) {
            size_t i = keep;
            while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
            if (i > 0) ++d.digits[i - 1];
            else d.digits = '1' + d.digits;
        }
    }
    // This guarantees a whole digit, so Render's whole = size - scale is at least 1.
    padLeft(static_cast<size_t>(d.scale) + 1);
}

// True for any all-zero digit string, including one that only became zero through rounding.
bool IsZero(const Decimal& d)
{
    return d.digits.find_first_not_of('0') == std::string::npos;
}

// The sections of a picture split at ";" outside quotes.
std::vector<QStringView> Sections(QStringView picture)
{
    std::vector<QStringView> out;
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            out.push_back(picture.mid(start, i - start));
            start = i + 1;
        }
    }
    // The last section is always added, so there is at least one, even for an empty picture. A ";"
    // inside an unclosed quote never splits.
    out.push_back(picture.mid(start));
    return out;
}

// A parsed section. intPlaces counts the digit places before the point and maxFrac those after it.
// minInt counts the places from the first '0' to the point: "#,#00" gives 2. minFrac is the
// position of the last '0' after the point: ".0#0#" gives 3 with maxFrac 4.
struct Picture {
    enum class Kind { Literal, IntDigit, Point, FracDigit };
    struct Token {
        Kind kind;
        QString text;  // literals
        bool zero = false;  // "0" rather than "#"
    };
    std::vector<Token> tokens;
    bool thousands = false;
    int intPlaces = 0, minInt = 0, maxFrac = 0, minFrac = 0;
};

// A ',' anywhere only turns grouping on and leaves no token. A second '.' is kept as literal text.
Picture Parse(QStringView section)
{
    Picture p;
    bool afterPoint = false;
    int firstIntZero = -1;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == '"' || c == '\'') {
            const qsizetype end = section.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            p.tokens.push_back({Picture::Kind::Literal, section.mid(i + 1, stop - i - 1).toString()});
            // Without a closing quote the literal runs to the end of the section, and stop ends
            // the loop.
            i = stop;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                ++p.maxFrac;
                if (c == '0') p.minFrac = p.maxFrac;
                p.tokens.push_back({Picture::Kind::FracDigit, {}, c == '0'});
            } else {
                if (c == '0' && firstIntZero < 0) firstIntZero = p.intPlaces;
                ++p.intPlaces;
                p.tokens.push_back({Picture::Kind::IntDigit, {}, c == '0'});
            }
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
            p.tokens.push_back({Picture::Kind::Point, {}});
        } else if (c == ',') {
            p.thousands = true;
        } else {
            p.tokens.push_back({Picture::Kind::Literal, QString(c)});
        }
    }
    p.minInt = firstIntZero < 0 ? 0 : p.intPlaces - firstIntZero;
    return p;
}

// Leading zeros of the whole part are dropped and then restored up to minInt. So 0.5 with "#.##"
// renders ".5", and with "0.##" it renders "0.5".
QString Render(const Picture& p, const Decimal& d, bool minus)
{
    const size_t whole = d.digits.size() - static_cast<size_t>(d.scale);
    std::string intDigits = d.digits.substr(0, whole);
    const size_t lead = intDigits.find_first_not_of('0');
    intDigits = lead == std::string::npos ? std::string() : intDigits.substr(lead);
    if (intDigits.size() < static_cast<size_t>(p.minInt))
        intDigits.insert(0, static_cast<size_t>(p.minInt) - intDigits.size(), '0');
    QString intText;
    for (size_t i = 0; i < intDigits.size(); ++i) {
        // A comma goes before each digit whose count of following digits is a multiple of three:
        // "1234567" gives "1,234,567".
        if (p.thousands && i > 0 && (intDigits.size() - i) % 3 == 0) intText += ',';
        intText += QChar(intDigits[i]);
    }
    // Trailing zeros are trimmed down to minFrac: 1.50 with "0.0#" gives "1.5". With no fraction
    // left the point itself is left out.
    std::string frac = d.digits.substr(whole);
    while (static_cast<int>(frac.size()) > p.minFrac && frac.back() == '0') frac.pop_back();

    QString out;
    // The sign leads the output, ahead of any literal in the picture.
    if (minus) out += '-';
    bool intDone = false;
    int fracIndex = 0;
    for (const Picture::Token& t : p.tokens) {
        switch (t.kind) {
        case Picture::Kind::Literal: out += t.text; break;
        case Picture::Kind::IntDigit:
            // The whole part goes in at the first digit place: it is never cut
            // to the picture's places.
            if (!intDone) out += intText;
            intDone = true;
            break;
        case Picture::Kind::Point:
            if (!intDone) out += intText;
            intDone = true;
            if (!frac.empty()) out += '.';
            break;
        case Picture::Kind::FracDigit:
            if (fracIndex < static_cast<int>(frac.size())) out += QChar(frac[static_cast<size_t>(fracIndex)]);
            ++fracIndex;
            break;
        }
    }
    return out;
}

// d is a copy, so rounding here never reaches the caller.
QString Format(QStringView picture, Decimal d, const QString& plain)
{
    if (picture.isEmpty()) return plain;
    const std::vector<QStringView> sections = Sections(picture);
    const bool negative = d.negative;
    size_t use = 0;
    // A negative value uses the second section only when it is present and not empty. That section
    // then prints no minus of its own, so "0.00;(0.00)" shows -2 as "(2.00)".
    if (negative && sections.size() > 1 && !sections[1].isEmpty()) use = 1;
    Picture p = Parse(sections[use]);
    Round(d, p.maxFrac);
    // Zero is judged after rounding, so -0.004 under "0.00;;zero" takes the third section. Without
    // a zero section it renders "0.00", never "-0.00".
    if (IsZero(d)) {
        if (sections.size() > 2 && !sections[2].isEmpty()) {
            p = Parse(sections[2]);
            Round(d, p.maxFrac);
        }
        return Render(p, d, false);
    }
    return Render(p, d, negative && use == 0);
}

// Date and time parts of one moment.
struct Moment {
    int year = 0, month = 0, day = 0, dayOfWeek = 1;  // 1 = Sunday
    int hour = 0, minute = 0, second = 0, msec = 0;
};

const char* const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

QString Two(int n)
{
    return QString::number(n).rightJustified(2, '0');
}

// A character is matched case-insensitively and its whole run is consumed, so "dddd" is one field.
// The count taken for each run advances i.
QString FormatMoment(QStringView picture, Moment m)
{
    // With "am/pm" in the picture the hours count on a 12-hour clock.
    const bool twelveHour = picture.contains(u"am/pm", Qt::CaseInsensitive);
    const bool afternoon = m.hour >= 12;
    // This is worked out after afternoon is known, so hour 0 shows as 12 AM and hour 13 as 1 PM.
    if (twelveHour) m.hour = m.hour % 12 == 0 ? 12 : m.hour % 12;
    QString out;
    bool afterHour = false;  // "m" right after an hour means minutes
    qsizetype i = 0;
    const qsizetype n = picture.size();
    auto run = [&](QChar c) {
        qsizetype k = i;
        while (k < n && picture[k].toLower() == c) ++k;
        return static_cast<int>(k - i);
    };
    while (i < n) {
        const QChar c = picture[i];
        const QChar lc = c.toLower();
        if (c == '"' || c == '\'') {
            const qsizetype end = picture.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += picture.mid(i + 1, stop - i - 1);
            // Quoted text is copied without its quotes. The index skips past the closing quote, or
            // past the end when there is none.
            i = stop + 1;
            continue;
        }
        if (picture.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0) {
            out += afternoon ? "PM" : "AM";
            i += 5;
            continue;
        }
        int count = 1;
        switch (lc.unicode()) {
        case 'd':
            // Names index dayOfWeek from 1 to 7 and month from 1 to 12. Five or more "d"s give the
            // whole date as dd/mm/yyyy.
            count = run('d');
            if (count == 1) out += QString::number(m.day);
            else if (count == 2) out += Two(m.day);
            else if (count == 3) out += kDayShort[m.dayOfWeek - 1];
            else if (count == 4) out += kDayLong[m.dayOfWeek - 1];
            else out += Two(m.day) + '/' + Two(m.month) + '/' + QString::number(m.year).rightJustified(4, '0');
            afterHour = false;
            break;
        case 'm':
            count = run('m');
            // Three or more "m"s are always month names, even after an hour.
            if (afterHour && count <= 2) {
                out += count == 1 ? QString::number(m.minute) : Two(m.minute);
            } else if (count == 1) {
                out += QString::number(m.month);
            } else if (count == 2) {
                out += Two(m.month);
            } else if (count == 3) {
                out += kMonthShort[m.month - 1];
            } else {
                out += kMonthLong[m.month - 1];
            }
            afterHour = false;
            break;
        case 'y':
            count = run('y');
            // Two-digit years keep the last two digits: 2024 gives "24". Three or more "y"s give a
            // four-digit year.
            out += count <= 2 ? Two(m.year % 100) : QString::number(m.year).rightJustified(4, '0');
            afterHour = false;
            break;
        case 'h':
            count = run('h');
            out += count == 1 ? QString::number(m.hour) : Two(m.hour);
            afterHour = true;
            break;
        case 'n':
            count = run('n');
            out += count == 1 ? QString::number(m.minute) : Two(m.minute);
            afterHour = false;
            break;
        case 's':
            count = run('s');
            out += count == 1 ? QString::number(m.second) : Two(m.second);
            afterHour = false;
            break;
        case 'z':
            count = run('z');
            // Three or more "z"s pad the milliseconds to three digits, so 7 gives "007".
            out += count >= 3 ? QString::number(m.msec).rightJustified(3, '0') : QString::number(m.msec);
            afterHour = false;
            break;
        default:
            // Separators and other characters print as they stand and keep
            // an hour's claim on the "m" that follows ("hh:mm").
            out += c;
            break;
        }
        i += count;
    }
    return out;
}

}  // namespace

QString FormatNumber(QStringView picture, core::Currency value)
{
    return Format(picture, FromCurrency(value), QString::fromStdString(value.toPlainString()));
}

QString FormatNumber(QStringView picture, double value)
{
    // The fifteen-significant-digit text is returned only for an empty picture, and it also covers
    // NaN and infinity.
    return Format(picture, FromDouble(value), QString::number(value, 'g', 15));
}

QString FormatDate(QStringView picture, core::Date date)
{
    // A null date formats as empty text.
    if (date.isNull()) return {};
    Moment m;
    m.year = date.year();
    m.month = date.month();
    m.day = date.day();
    m.dayOfWeek = date.dayOfWeek();
    // The time fields stay zero, so "hh:mm am/pm" gives "12:00 AM".
    return FormatMoment(picture, m);
}

QString FormatDateTime(QStringView picture, const QDateTime& moment)
{
    if (!moment.isValid()) return {};
    const QDate d = moment.date();
    const QTime t = moment.time();
    Moment m;
    m.year = d.year();
    m.month = d.month();
    m.day = d.day();
    m.dayOfWeek = d.dayOfWeek() % 7 + 1;  // Qt counts from Monday = 1, Sunday = 7
    m.hour = t.hour();
    m.minute = t.minute();
    m.second = t.second();
    m.msec = t.msec();
    return FormatMoment(picture, m);
}

}  // namespace report

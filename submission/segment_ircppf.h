// The DETAIL of the IRCPPF message: the IR8S file of the Crimson Logic
// Format. One group of 134 lines per employee who needs a Form IR8S: his
// identity and CPF flags, twelve month blocks and their totals, his overseas
// posting, pay in lieu, voluntary CPF and three CPF refund groups.
//
// A group is built from values already read (submission/segment_data.h); the
// findings are logged in the order of the lines and the line is written all
// the same.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "submission/field_encoding.h"
#include "submission/ir8a_records.h"

namespace submission::crimson {

// The six month columns of a block, in the order of its lines (qualifiers 400,
// 401, 402, 404, 405, 406).
inline constexpr std::array<const char*, 6> kIr8sColumns = {"CPFOWWAGE", "OWCPFEMPER", "OWCPFEMPEE",
                                                            "CPFAWWAGE", "AWCPFEMPER", "AWCPFEMPEE"};
using Ir8sMonths = std::array<std::array<core::Currency, 6>, 12>;  // whole dollars, never negative

// One CPF refund row of the year.
struct RefundRow {
    core::Currency addWages, erRefund, erInt, eeRefund, eeInt;
    core::Date addFrom, addTo, addPay, refundEr, refundEe;
};

// What the IR8S group reads of an employee.
struct IrcppfEmployee {
    EmployeeFacts facts;
    core::Date prApproveDate;
    // Of his additional record ("O" of the basis year); empty without one.
    core::Date overseaFrom, overseaTo;
    std::string overseaContribute, isCapping, prContStatus;
    // His work row's pay in lieu and voluntary CPF; nothing: the column has no value.
    core::Currency variance;
    std::optional<core::Currency> paymentInLieu, volEmpee;
    Ir8sMonths months{};
    std::vector<RefundRow> refunds;  // of the basis year, in their order
};

inline constexpr int kIrcppfGroupLines = 134;

class IrcppfWriter {
public:
    IrcppfWriter(std::string basisYear, ErrorSink log);

    // The employee's group (134 lines, finished); counts him.
    std::vector<std::string> Detail(const IrcppfEmployee& e);
    int Count() const { return count_; }

private:
    std::string year_;
    ErrorSink log_;
    int count_ = 0;
};

// A refund row with an employer's or an employee's refund.
bool HasCpfRefund(const std::vector<RefundRow>& refunds);

}  // namespace submission::crimson
